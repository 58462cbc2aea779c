#include "commands/json_forms.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/record.h"

namespace tulvo::commands {

namespace {

// gamePath is the only field that may be missing; null reads as missing too.
constexpr json::RecordForm<3> kRequestForm{
    "struct LaunchGameRequest",
    "struct LaunchGameRequest with 3 elements",
    {{{"gamePath", json::Presence::optional}, {"args"}, {"steamUri"}}}};

// One field of the request, by its index in kRequestForm: gamePath null or a string; args an
// array of strings, the first element that is not one named; steamUri a string, null refused.
json::Decoded<void> read_field(const json::Value& value, LaunchGameRequest& request,
                               std::size_t field) {
  switch (field) {
    case 0:
      return json::store(json::read_optional_text(value), request.gamePath);
    case 1:
      return json::store(
          json::read_list(value, [](const json::Value& arg) { return json::read_text(arg); }),
          request.args);
    default:
      return json::store(json::read_text(value), request.steamUri);
  }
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
  return json::read_record<LaunchGameRequest>(value, kRequestForm, read_field);
}

ReadResult parse_launch_game_request(const json::Value::Object& object) {
  // The object's keys come in ascending byte order, so args is read before gamePath and
  // gamePath before steamUri.
  return json::read_record_object<LaunchGameRequest>(object, kRequestForm, read_field);
}

ReadResult parse_launch_game_request_array(std::span<const json::Value> elements) {
  return json::read_record_array<LaunchGameRequest>(elements, kRequestForm, read_field);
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
