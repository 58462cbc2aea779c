#include "commands/json_forms.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One member of the object being written: its key, then its value.
void member(json::Writer& writer, std::string_view key, bool value) {
  writer.key(key);
  writer.boolean(value);
}

void member(json::Writer& writer, std::string_view key, const std::string& text) {
  writer.key(key);
  writer.string(text);
}

void member(json::Writer& writer, std::string_view key, const std::optional<std::string>& text) {
  writer.key(key);
  writer.string_or_null(text);
}

// A literal would otherwise be taken as a boolean.
void member(json::Writer& writer, std::string_view key, const char* text) = delete;

// Puts what was read into the field; gives the reading error instead when there is one.
template <class T>
std::optional<std::string> store(std::expected<T, std::string> read, T& field) {
  if (!read)
    return std::move(read.error());
  field = std::move(*read);
  return std::nullopt;
}

void write_candidates(json::Writer& writer, const std::vector<game::GameCandidate>& candidates) {
  writer.begin_array();
  for (const game::GameCandidate& candidate : candidates) {
    serialize_game_candidate(writer, candidate);
  }
  writer.end_array();
}

// The compact JSON text that `write` makes with a writer of its own.
template <class Write>
std::string compact_json(Write write) {
  std::string out;
  json::Writer writer(out);
  write(writer);
  return out;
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
    std::optional<std::string> error;
    if (key == "args") {
      error = store(read_args(value), request.args);
      seen_args = true;
    } else if (key == "gamePath") {
      error = store(read_game_path(value), request.gamePath);
    } else if (key == "steamUri") {
      error = store(read_steam_uri(value), request.steamUri);
      seen_steam_uri = true;
    }
    if (error)
      return std::unexpected(std::move(*error));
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
  if (auto error = store(read_game_path(elements[0]), request.gamePath))
    return std::unexpected(std::move(*error));
  if (elements.size() == 1)
    return invalid_length(1, kArrayLength);
  if (auto error = store(read_args(elements[1]), request.args))
    return std::unexpected(std::move(*error));
  if (elements.size() == 2)
    return invalid_length(2, kArrayLength);
  if (auto error = store(read_steam_uri(elements[2]), request.steamUri))
    return std::unexpected(std::move(*error));
  if (elements.size() > 3)
    return invalid_length(elements.size(), "fewer elements in array");
  return request;
}

void serialize_steam_status(json::Writer& writer, const game::SteamStatus& status) {
  writer.begin_object();
  member(writer, "running", status.running);
  member(writer, "path", status.path);
  member(writer, "exe", status.exe);
  writer.end_object();
}

void serialize_game_status(json::Writer& writer, const game::GameStatus& status) {
  writer.begin_object();
  member(writer, "path", status.path);
  member(writer, "running", status.running);
  member(writer, "installed", status.installed);
  member(writer, "installedHash", status.installedHash);
  writer.end_object();
}

void serialize_game_candidate(json::Writer& writer, const game::GameCandidate& candidate) {
  writer.begin_object();
  member(writer, "path", candidate.path);
  member(writer, "source", candidate.source);
  writer.end_object();
}

std::string serialize_status_report(StatusReport report) {
  return compact_json([&report](json::Writer& writer) {
    writer.begin_object();
    member(writer, "version", report.version);
    writer.key("steam");
    serialize_steam_status(writer, report.steam);
    writer.key("game");
    serialize_game_status(writer, report.game);
    writer.key("candidates");
    write_candidates(writer, report.candidates);
    writer.end_object();
  });
}

std::string serialize_app_info(AppInfo info) {
  return compact_json([&info](json::Writer& writer) {
    writer.begin_object();
    member(writer, "version", info.version);
    member(writer, "os", info.os);
    writer.end_object();
  });
}

std::string serialize_install_result(install::InstallResult result) {
  return compact_json([&result](json::Writer& writer) {
    writer.begin_object();
    member(writer, "gamePath", result.gamePath);
    writer.key("installedFiles");
    writer.begin_array();
    for (const std::string& file : result.installedFiles)
      writer.string(file);
    writer.end_array();
    writer.end_object();
  });
}

std::string serialize_game_candidates(const std::vector<game::GameCandidate>& candidates) {
  return compact_json(
      [&candidates](json::Writer& writer) { write_candidates(writer, candidates); });
}

std::string serialize_optional_text(const std::optional<std::string>& text) {
  return compact_json([&text](json::Writer& writer) { writer.string_or_null(text); });
}

}  // namespace tulvo::commands
