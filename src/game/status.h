#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "game/environment.h"

// Whether Steam and s&box run and where they are; starting the game and Steam; ending every
// process of a name.
namespace tulvo::game {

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
  std::optional<std::string> installedHash;

  friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

// A process name matches a name when both have the same length in bytes and are equal once
// the letters A to Z on either side are taken as a to z; every other byte must be identical.
bool process_name_matches(std::string_view process_name, std::string_view name);

// Whether some process of a new snapshot matches the name; stops at the first match.
bool any_process_matches(const Environment& env, std::string_view name);

// Never fails.
SteamStatus query_steam_status(const Environment& env);

// Verifies the installation in the folder when one is given. Never fails.
GameStatus query_game_status(const Environment& env, const std::optional<Path>& game_folder);

// With a game folder that is not blank: tests it, untrimmed, with check_game_directory (which
// alone makes a GameDirectory, so this test is always made on the real file system) and starts
// its "sbox.exe" with `args`, not waited for. Otherwise hands `steamUri`, untrimmed, to the opener;
// `args` are not used then.
Result<void> start_game(const Environment& env, const std::optional<std::string>& gamePath,
                        const std::vector<std::string>& args, std::string_view steamUri);

// Starts the program of SteamExe with no arguments, or, without that value, opens
// "steam://open/main".
Result<void> launch_steam(const Environment& env);

// Forcibly ends every process that matches the name, one after another. True when at least one
// termination succeeded. Never fails.
bool kill_processes_by_name(const Environment& env, std::string_view name);

}  // namespace tulvo::game
