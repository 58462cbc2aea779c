/*
 * Answers status queries and starts or ends programs through the System's process list, registry
 * and opener. One name match, ASCII-only case folding, serves the status queries and
 * kill_processes_by_name, and registry values come through read_steam_registry_value. A failure to
 * open or start becomes a Result error, worded in Russian, that carries the platform's text; the
 * status queries never fail.
 */
#include "game/status.h"

#include "base/text.h"
#include "game/game_directory.h"
#include "game/steam_libraries.h"

namespace tulvo::game {

namespace {

// None when the value is missing or not text; otherwise its lossy text, with "/" already turned
// into "\".
std::optional<std::string> registry_text(const platform::System& system, std::string_view name) {
  const auto value = read_steam_registry_value(system, name);
  if (!value)
    return std::nullopt;
  return value->lossy_text();
}

Result<void> open_steam_uri(const platform::System& system, std::string_view uri) {
  if (auto opened = system.opener.open(uri); !opened) {
    return fail(fill("Не удалось открыть Steam URL: {}", {opened.error().text()}));
  }
  return {};
}

}  // namespace

bool process_name_matches(std::string_view process_name, std::string_view name) {
  return equal_ignoring_ascii_case(process_name, name);
}

bool any_process_matches(const platform::System& system, std::string_view name) {
  for (const platform::ProcessEntry& process : system.processes.snapshot()) {
    if (process_name_matches(process.name, name))
      return true;
  }
  return false;
}

GameStatus query_game_status(const platform::System& system, const std::optional<Path>& game_folder,
                             std::optional<std::string> installed_hash) {
  GameStatus status;
  if (game_folder)
    status.path = display_path(system.files, *game_folder);
  status.running = any_process_matches(system, "sbox.exe");
  // Taken from the hash before it is moved into the status, so installed and installedHash always
  // agree.
  status.installed = installed_hash.has_value();
  status.installedHash = std::move(installed_hash);
  return status;
}

SteamStatus query_steam_status(const platform::System& system) {
  SteamStatus status;
  status.running = any_process_matches(system, "steam.exe");
  status.path = registry_text(system, "SteamPath");
  status.exe = registry_text(system, "SteamExe");
  return status;
}

Result<void> start_game(const platform::System& system, const std::optional<std::string>& gamePath,
                        const std::vector<std::string>& args, std::string_view steamUri) {
  // An absent or blank gamePath falls through to the Steam URI, which must then not be blank.
  if (gamePath && !is_blank(*gamePath)) {
    auto folder = check_game_directory(system.files, *gamePath);
    if (!folder)
      return std::unexpected(folder.error());
    // The checked folder is the untrimmed text, so the program started is that text joined with
    // sbox.exe.
    if (auto started = system.processes.start(folder->path().join("sbox.exe"), args); !started) {
      return fail(fill("Не удалось запустить s&box: {}", {started.error().text()}));
    }
    return {};
  }
  if (is_blank(steamUri))
    return fail("Steam URL не задан");
  return open_steam_uri(system, steamUri);
}

Result<void> launch_steam(const platform::System& system) {
  // Only a missing SteamExe value leads to the URI; a value whose program fails to start is
  // reported, not retried through the opener.
  if (const auto steam_exe = read_steam_registry_value(system, "SteamExe")) {
    if (auto started = system.processes.start(*steam_exe, {}); !started) {
      return fail(fill("Не удалось запустить Steam: {}", {started.error().text()}));
    }
    return {};
  }
  return open_steam_uri(system, "steam://open/main");
}

bool kill_processes_by_name(const platform::System& system, std::string_view name) {
  bool terminated = false;
  for (const platform::ProcessEntry& process : system.processes.snapshot()) {
    // A failed termination does not stop the loop, so every other matching process is still tried.
    if (process_name_matches(process.name, name) && system.processes.terminate(process.id)) {
      terminated = true;
    }
  }
  return terminated;
}

}  // namespace tulvo::game
