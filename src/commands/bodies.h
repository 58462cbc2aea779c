#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "commands/call.h"
#include "commands/json_forms.h"
#include "install/install_bundle.h"
#include "platform/system.h"
#include "url/url.h"

// The commands that have a body of their own. Each takes its arguments exactly as the
// dispatcher read them, reaches the operating system only through `system`, and keeps nothing
// after it returns. They join what the game and installation modules give: the status report,
// for one, is put together here from both.
namespace tulvo::commands {

// The title of the folder dialog of pick_game_directory.
inline constexpr char kPickFolderTitle[] = "Выберите папку s&box";

// Candidates, Steam status and game status, for `gamePath` when the page sent one (even empty),
// else for the first candidate, else for no folder. Never fails.
StatusReport get_status(const platform::System& system, std::optional<std::string> gamePath);

// Starts the game, or hands the Steam URI to the system (game::start_game).
Result<void> launch_game(const platform::System& system, LaunchGameRequest request);

// Tests the game folder, works out the manifest address and installs the bundle.
Result<install::InstallResult> install_tulvo(const platform::System& system,
                                             const CallingWindow& window, std::string gamePath,
                                             std::optional<std::string> manifestUrl);

// The manifest address for install_tulvo, parsed here once and handed on parsed: a
// `manifestUrl` that parses on its own, known by its text exactly as sent; any other text
// resolved against the calling window's page address, which is read only then, and known by
// the serialization of the result.
Result<url::Reference> manifest_address(const CallingWindow& window, std::string_view manifestUrl);

// Hands the text, unchanged, to the system's default handler.
Result<void> open_external(const platform::System& system, std::string url);

// Tests the game folder and removes the installation recorded in it.
Result<void> uninstall_tulvo(const platform::System& system, std::string gamePath);

// The folder chosen in the system's dialog as lossy text, or none when the dialog was
// cancelled or could not be shown.
std::optional<std::string> pick_game_directory(const platform::System& system);

}  // namespace tulvo::commands
