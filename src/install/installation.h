#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "game/game_directory.h"
#include "platform/file.h"
#include "platform/path.h"

// Work on an installation already recorded in a game folder's state file.
namespace tulvo::install {

// The installed bundle's digest (the state's bundleSha256 exactly as stored) when every
// recorded file is in place with its recorded digest; otherwise none. Never fails.
std::optional<std::string> verify_installation(const platform::FileSystem& files,
                                               const platform::Path& game_folder);

// Deletes every recorded file, then the state file.
Result<void> remove_installation(const platform::FileSystem& files,
                                 const game::GameDirectory& game_folder);

}  // namespace tulvo::install
