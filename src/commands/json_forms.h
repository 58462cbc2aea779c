#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/game_candidates.h"
#include "game/status.h"
#include "install/install_bundle.h"
#include "json/record.h"
#include "json/value.h"
#include "json/writer.h"

// The one structured command argument, the records that only the command interface builds,
// and the compact JSON form of every command result.
namespace tulvo::commands {

// The argument `request` of launch_game.
struct LaunchGameRequest {
  // The game folder from which "sbox.exe" is started; none when the key is missing or null.
  std::optional<std::string> gamePath;
  std::vector<std::string> args;
  // Handed to the system when no game folder is used.
  std::string steamUri;

  friend bool operator==(const LaunchGameRequest&, const LaunchGameRequest&) = default;
};

// The answer of get_status.
struct StatusReport {
  std::string version;
  game::SteamStatus steam;
  game::GameStatus game;
  std::vector<game::GameCandidate> candidates;

  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

// The answer of get_app_info.
struct AppInfo {
  std::string version;
  std::string os;

  friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

// The request, or a reading error as the page receives it inside the dispatcher's
// argument-error text (English, no position).
using ReadResult = json::Decoded<LaunchGameRequest>;

// `request` is read by the record rules of json/record.h, from a value of any JSON type: an
// object or an array by the readers below; any other value is refused with
// "invalid type: {}, expected struct LaunchGameRequest".
ReadResult read_launch_game_request(const json::Value& value);

// Visits the keys in ascending byte order; the first error ends the reading. Then a missing
// `args` is reported before a missing `steamUri`; a missing `gamePath` is none.
ReadResult parse_launch_game_request(const json::Value::Object& object);

// The elements stand for gamePath, args and steamUri, in that order; there must be three
// ("invalid length {}, expected ..." otherwise, after the errors of the elements present).
ReadResult parse_launch_game_request_array(std::span<const json::Value> elements);

// Each writes its record as compact JSON, fields in declaration order, none as null.
std::string serialize_status_report(StatusReport report);
std::string serialize_app_info(AppInfo info);
std::string serialize_install_result(install::InstallResult result);

// Each appends its record as a JSON object to the JSON being written.
void serialize_steam_status(json::Writer& writer, const game::SteamStatus& status);
void serialize_game_status(json::Writer& writer, const game::GameStatus& status);
void serialize_game_candidate(json::Writer& writer, const game::GameCandidate& candidate);

// The answer of detect_game_candidates: an array of candidate objects, "[]" when none.
std::string serialize_game_candidates(const std::vector<game::GameCandidate>& candidates);
// A text, or null for none (the answer of pick_game_directory).
std::string serialize_optional_text(const std::optional<std::string>& text);

// The answer of every command that yields no value.
inline constexpr char kNullJson[] = "null";

}  // namespace tulvo::commands
