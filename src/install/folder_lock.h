#pragma once

#include <memory>

#include "base/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::install {

// Holds the game folder for one installation or removal, against every other one in any
// process, for as long as the lock lives; taken without waiting. Another one under way fails
// with "В этой папке уже идёт установка или удаление Tulvo"; a lock that cannot be taken with
// "Не удалось заблокировать папку {}: {}" (the folder and the cause).
Result<std::unique_ptr<platform::FolderLock>> hold_game_folder(const platform::FileSystem& files,
                                                               const platform::Path& folder);

}  // namespace tulvo::install
