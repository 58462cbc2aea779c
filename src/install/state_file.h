#pragma once

#include <optional>

#include "base/error.h"
#include "install/records.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::install {

// The state of the installation in the game folder, or none when the state file is missing,
// unreadable or not a valid state. Never fails and reports nothing.
std::optional<InstallState> load_install_state(const platform::FileSystem& files,
                                               const platform::Path& game_folder);

// Writes the state file of the game folder atomically, creating the folder when it is
// missing.
Result<void> save_install_state(const platform::FileSystem& files,
                                const platform::Path& game_folder, InstallState state);

}  // namespace tulvo::install
