#include "game/status.h"

#include "base/text.h"
#include "game/game_directory.h"
#include "game/steam_libraries.h"

namespace tulvo::game {

namespace {

std::optional<std::string> registry_text(const Environment& env, std::string_view name) {
  const auto value = read_steam_registry_value(env, name);
  if (!value)
    return std::nullopt;
  return value->lossy_text();
}

Result<void> open_steam_uri(const Environment& env, std::string_view uri) {
  if (auto opened = env.opener.open(uri); !opened) {
    return fail(fill("Не удалось открыть Steam URL: {}", {opened.error()}));
  }
  return {};
}

}  // namespace

bool process_name_matches(std::string_view process_name, std::string_view name) {
  return equal_ignoring_ascii_case(process_name, name);
}

bool any_process_matches(const Environment& env, std::string_view name) {
  for (const platform::ProcessEntry& process : env.processes.snapshot()) {
    if (process_name_matches(process.name, name))
      return true;
  }
  return false;
}

SteamStatus query_steam_status(const Environment& env) {
  SteamStatus status;
  status.running = any_process_matches(env, "steam.exe");
  status.path = registry_text(env, "SteamPath");
  status.exe = registry_text(env, "SteamExe");
  return status;
}

Result<void> start_game(const Environment& env, const std::optional<std::string>& gamePath,
                        const std::vector<std::string>& args, std::string_view steamUri) {
  if (gamePath && !is_blank(*gamePath)) {
    auto folder = check_game_directory(*gamePath);
    if (!folder)
      return std::unexpected(folder.error());
    if (auto started = env.processes.start(folder->path().join("sbox.exe"), args); !started) {
      return fail(fill("Не удалось запустить s&box: {}", {started.error().text()}));
    }
    return {};
  }
  if (is_blank(steamUri))
    return fail("Steam URL не задан");
  return open_steam_uri(env, steamUri);
}

Result<void> launch_steam(const Environment& env) {
  if (const auto steam_exe = read_steam_registry_value(env, "SteamExe")) {
    if (auto started = env.processes.start(*steam_exe, {}); !started) {
      return fail(fill("Не удалось запустить Steam: {}", {started.error().text()}));
    }
    return {};
  }
  return open_steam_uri(env, "steam://open/main");
}

bool kill_processes_by_name(const Environment& env, std::string_view name) {
  bool terminated = false;
  for (const platform::ProcessEntry& process : env.processes.snapshot()) {
    if (process_name_matches(process.name, name) && env.processes.terminate(process.id)) {
      terminated = true;
    }
  }
  return terminated;
}

}  // namespace tulvo::game
