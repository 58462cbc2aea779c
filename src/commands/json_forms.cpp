#include "commands/json_forms.h"

#include <utility>

#include "base/text.h"

namespace tulvo::commands {

namespace {

constexpr std::string_view kInvalidType = "invalid type: {}, expected {}";
constexpr std::string_view kInvalidLength = "invalid length {}, expected {}";
constexpr std::string_view kMissingField = "missing field `{}`";

constexpr std::string_view kRecordName = "struct LaunchGameRequest";
constexpr std::string_view kArrayLength = "struct LaunchGameRequest with 3 elements";
constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectSequence = "a sequence";

std::unexpected<std::string> invalid_type(const json::Value& found, std::string_view expected) {
  return std::unexpected(fill(kInvalidType, {json::describe(found), expected}));
}

std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
  return std::unexpected(fill(kInvalidLength, {std::to_string(length), expected}));
}

// gamePath: null gives none, a string its text.
std::expected<std::optional<std::string>, std::string> read_game_path(const json::Value& value) {
  if (value.is_null())
    return std::optional<std::string>();
  if (value.is_string())
    return std::optional<std::string>(value.as_string());
  return invalid_type(value, kExpectString);
}

// args: an array of strings; the first element that is not a string is named.
std::expected<std::vector<std::string>, std::string> read_args(const json::Value& value) {
  if (!value.is_array())
    return invalid_type(value, kExpectSequence);
  std::vector<std::string> args;
  args.reserve(value.as_array().size());
  for (const json::Value& element : value.as_array()) {
    if (!element.is_string())
      return invalid_type(element, kExpectString);
    args.push_back(element.as_string());
  }
  return args;
}

// steamUri: a string; null is refused like any other value.
std::expected<std::string, std::string> read_steam_uri(const json::Value& value) {
  if (!value.is_string())
    return invalid_type(value, kExpectString);
  return value.as_string();
}

void write_candidates(json::Writer& writer, const std::vector<game::GameCandidate>& candidates) {
  writer.begin_array();
  for (const game::GameCandidate& candidate : candidates) {
    serialize_game_candidate(writer, candidate);
  }
  writer.end_array();
}

}  // namespace

ReadResult read_launch_game_request(const json::Value& value) {
  if (value.is_object())
    return parse_launch_game_request(value.as_object());
  if (value.is_array())
    return parse_launch_game_request_array(value.as_array());
  return invalid_type(value, kRecordName);
}

ReadResult parse_launch_game_request(const json::Value::Object& object) {
  LaunchGameRequest request;
  bool seen_args = false;
  bool seen_steam_uri = false;
  // The object's keys come in ascending byte order, so args is read before gamePath and
  // gamePath before steamUri.
  for (const auto& [key, value] : object) {
    if (key == "args") {
      auto args = read_args(value);
      if (!args)
        return std::unexpected(std::move(args.error()));
      request.args = std::move(*args);
      seen_args = true;
    } else if (key == "gamePath") {
      auto game_path = read_game_path(value);
      if (!game_path)
        return std::unexpected(std::move(game_path.error()));
      request.gamePath = std::move(*game_path);
    } else if (key == "steamUri") {
      auto steam_uri = read_steam_uri(value);
      if (!steam_uri)
        return std::unexpected(std::move(steam_uri.error()));
      request.steamUri = std::move(*steam_uri);
      seen_steam_uri = true;
    }
  }
  if (!seen_args)
    return std::unexpected(fill(kMissingField, {"args"}));
  if (!seen_steam_uri)
    return std::unexpected(fill(kMissingField, {"steamUri"}));
  return request;
}

ReadResult parse_launch_game_request_array(std::span<const json::Value> elements) {
  LaunchGameRequest request;
  if (elements.empty())
    return invalid_length(0, kArrayLength);
  auto game_path = read_game_path(elements[0]);
  if (!game_path)
    return std::unexpected(std::move(game_path.error()));
  request.gamePath = std::move(*game_path);

  if (elements.size() == 1)
    return invalid_length(1, kArrayLength);
  auto args = read_args(elements[1]);
  if (!args)
    return std::unexpected(std::move(args.error()));
  request.args = std::move(*args);

  if (elements.size() == 2)
    return invalid_length(2, kArrayLength);
  auto steam_uri = read_steam_uri(elements[2]);
  if (!steam_uri)
    return std::unexpected(std::move(steam_uri.error()));
  request.steamUri = std::move(*steam_uri);

  if (elements.size() > 3)
    return invalid_length(elements.size(), "fewer elements in array");
  return request;
}

void serialize_steam_status(json::Writer& writer, const game::SteamStatus& status) {
  writer.begin_object();
  writer.key("running");
  writer.boolean(status.running);
  writer.key("path");
  writer.string_or_null(status.path);
  writer.key("exe");
  writer.string_or_null(status.exe);
  writer.end_object();
}

void serialize_game_status(json::Writer& writer, const game::GameStatus& status) {
  writer.begin_object();
  writer.key("path");
  writer.string_or_null(status.path);
  writer.key("running");
  writer.boolean(status.running);
  writer.key("installed");
  writer.boolean(status.installed);
  writer.key("installedHash");
  writer.string_or_null(status.installedHash);
  writer.end_object();
}

void serialize_game_candidate(json::Writer& writer, const game::GameCandidate& candidate) {
  writer.begin_object();
  writer.key("path");
  writer.string(candidate.path);
  writer.key("source");
  writer.string(candidate.source);
  writer.end_object();
}

std::string serialize_status_report(StatusReport report) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("version");
  writer.string(report.version);
  writer.key("steam");
  serialize_steam_status(writer, report.steam);
  writer.key("game");
  serialize_game_status(writer, report.game);
  writer.key("candidates");
  write_candidates(writer, report.candidates);
  writer.end_object();
  return out;
}

std::string serialize_app_info(AppInfo info) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("version");
  writer.string(info.version);
  writer.key("os");
  writer.string(info.os);
  writer.end_object();
  return out;
}

std::string serialize_install_result(install::InstallResult result) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("gamePath");
  writer.string(result.gamePath);
  writer.key("installedFiles");
  writer.begin_array();
  for (const std::string& file : result.installedFiles)
    writer.string(file);
  writer.end_array();
  writer.end_object();
  return out;
}

std::string serialize_game_candidates(const std::vector<game::GameCandidate>& candidates) {
  std::string out;
  json::Writer writer(out);
  write_candidates(writer, candidates);
  return out;
}

std::string serialize_optional_text(const std::optional<std::string>& text) {
  std::string out;
  json::Writer writer(out);
  writer.string_or_null(text);
  return out;
}

}  // namespace tulvo::commands
