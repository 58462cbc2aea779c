#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/path.h"
#include "platform/system.h"

// Whether Steam and s&box run and where they are; starting the game and Steam; ending every
// process of a name.
namespace tulvo::game {

using platform::Path;

struct SteamStatus {
  // Some process of the machine matches "steam.exe".
  bool running = false;
  // The registry values SteamPath and SteamExe as lossy text; none when unreadable.
  std::optional<std::string> path;
  std::optional<std::string> exe;

  friend bool operator==(const SteamStatus&, const SteamStatus&) = default;
};

struct GameStatus {
  // The display text of the game folder; none when no folder was given.
  std::optional<std::string> path;
  // Some process of the machine matches "sbox.exe", whatever folder it was started from.
  bool running = false;
  // Exactly when installedHash is present.
  bool installed = false;
  // The installed bundle's digest when the installation in the folder verifies; else none.
  // The installation is not this module's to verify: whoever asks for the status does that.
  std::optional<std::string> installedHash;

  friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

// A process name matches a name when both have the same length in bytes and are equal once
// the letters A to Z on either side are taken as a to z; every other byte must be identical.
bool process_name_matches(std::string_view process_name, std::string_view name);

// Whether some process of a new snapshot matches the name; stops at the first match.
bool any_process_matches(const platform::System& system, std::string_view name);

// Never fails.
SteamStatus query_steam_status(const platform::System& system);

// The status of the game in the folder, when one is given: its display text, and the
// installation's digest as verified by the caller (none when it did not verify). Whether the
// game runs is asked of the process list either way. Never fails.
GameStatus query_game_status(const platform::System& system, const std::optional<Path>& game_folder,
                             std::optional<std::string> installed_hash);

// With a game folder that is not blank: tests it, untrimmed, with check_game_directory (which
// alone makes a GameDirectory) and starts its "sbox.exe" with `args`, not waited for. Otherwise
// hands `steamUri`, untrimmed, to the opener; `args` are not used then.
Result<void> start_game(const platform::System& system, const std::optional<std::string>& gamePath,
                        const std::vector<std::string>& args, std::string_view steamUri);

// Starts the program of SteamExe with no arguments, or, without that value, opens
// "steam://open/main".
Result<void> launch_steam(const platform::System& system);

// Forcibly ends every process that matches the name, one after another. True when at least one
// termination succeeded. Never fails.
bool kill_processes_by_name(const platform::System& system, std::string_view name);

}  // namespace tulvo::game
