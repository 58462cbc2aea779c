/*
 * Takes the game folder's lock without waiting, and tells a lock already held elsewhere, which
 * comes back empty, apart from a failure to try for it.
 */
#include "install/folder_lock.h"

#include "base/text.h"

namespace tulvo::install {

Result<std::unique_ptr<platform::FolderLock>> hold_game_folder(const platform::FileSystem& files,
                                                               const platform::Path& folder) {
  auto lock = files.try_lock_folder(folder);
  if (!lock) {
    return fail(
        fill("Не удалось заблокировать папку {}: {}", {folder.lossy_text(), lock.error().text()}));
  }
  if (!*lock)
    return fail("В этой папке уже идёт установка или удаление Tulvo");
  return *std::move(lock);
}

}  // namespace tulvo::install
