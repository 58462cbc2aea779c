#include "install/installation.h"

#include <new>

#include "base/text.h"
#include "install/digest.h"
#include "install/folder_lock.h"
#include "install/installer_names.h"
#include "install/relative_path.h"
#include "install/state_file.h"

namespace tulvo::install {

std::optional<std::string> verify_installation(const platform::FileSystem& files,
                                               const platform::Path& game_folder) {
  std::optional<InstallState> state = load_install_state(files, game_folder);
  if (!state)
    return std::nullopt;
  // The first file that is refused, unreadable or changed ends the work; so does one too
  // large to be held in memory.
  try {
    for (const InstalledFile& file : state->files) {
      auto relative = check_relative_path(file.path);
      if (!relative)
        return std::nullopt;
      auto contents = files.read_whole_file(game_folder.join(*relative));
      if (!contents)
        return std::nullopt;
      if (!digest_matches(file.sha256, sha256_hex(*contents)))
        return std::nullopt;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return std::move(state->bundleSha256);
}

Result<void> remove_installation(const platform::FileSystem& files,
                                 const game::GameDirectory& game_folder) {
  const platform::Path& folder = game_folder.path();
  // Not while an installation or another removal changes the same files.
  auto held = hold_game_folder(files, folder);
  if (!held)
    return std::unexpected(held.error());
  std::optional<InstallState> state = load_install_state(files, folder);
  if (!state)
    return fail("Tulvo не установлен");
  for (const InstalledFile& file : state->files) {
    auto relative = check_relative_path(file.path);
    if (!relative)
      return std::unexpected(relative.error());
    const platform::Path full_path = folder.join(*relative);
    // What is gone already, or is no file, is passed over without a word.
    if (!files.is_regular_file(full_path))
      continue;
    if (auto removed = files.remove_file(full_path); !removed) {
      return fail(
          fill("Не удалось удалить {}: {}", {full_path.lossy_text(), removed.error().text()}));
    }
  }
  // The state file goes last, so that a removal that stops early can be walked again.
  const platform::Path state_path = folder.join(kStateFileName);
  if (files.is_regular_file(state_path)) {
    if (auto removed = files.remove_file(state_path); !removed) {
      return fail(fill("Не удалось удалить state: {}", {removed.error().text()}));
    }
  }
  return {};
}

}  // namespace tulvo::install
