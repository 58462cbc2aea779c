/*
 * Reads and writes the installation records through the generic helpers of json/record.h. Each
 * parse function gives json::read_record a form and a lambda that reads the field with the given
 * index using json::read_text, json::read_u64 or a nested parse, and json::store moves a
 * successful result into place. The text overloads pass through whole_document, which insists on
 * the end of the input after the record. serialize_install_state writes the state file with
 * two-space indentation.
 */
#include "install/records_json.h"

#include <cstddef>
#include <utility>

#include "json/record.h"

namespace tulvo::install {

namespace {

using json::Parsed;
using json::Reader;

// The first text of each form is what the describe functions return; the key lists run in field
// order, so a key's position is the index the lambda receives.
constexpr json::RecordForm<1> kManifestForm{
    "struct TulvoManifest", "struct TulvoManifest with 1 element", {{{"bundle"}}}};
constexpr json::RecordForm<3> kBundleForm{
    "struct TulvoBundle", "struct TulvoBundle with 3 elements", {{{"url"}, {"sha256"}, {"size"}}}};
constexpr json::RecordForm<2> kStateForm{
    "struct InstallState", "struct InstallState with 2 elements", {{{"bundleSha256"}, {"files"}}}};
constexpr json::RecordForm<2> kFileForm{
    "struct InstalledFile", "struct InstalledFile with 2 elements", {{{"path"}, {"sha256"}}}};

// A failed record is returned as it is; only a record read whole is followed by the check for
// trailing characters.
template <class T>
Parsed<T> whole_document(Reader& reader, Parsed<T> (*read)(Reader&)) {
  auto record = read(reader);
  if (!record)
    return record;
  auto end = reader.end_of_document();
  if (!end)
    return std::unexpected(end.error());
  return record;
}

void write_text_member(json::Writer& writer, std::string_view key, std::string_view text) {
  writer.key(key);
  writer.string(text);
}

}  // namespace

Parsed<TulvoBundle> parse_tulvo_bundle(Reader& reader) {
  return json::read_record<TulvoBundle>(
      reader, kBundleForm, [](Reader& in, TulvoBundle& bundle, std::size_t field) {
        switch (field) {
          case 0:
            return json::store(json::read_text(in), bundle.url);
          case 1:
            return json::store(json::read_text(in), bundle.sha256);
          default:
            return json::store(json::read_u64(in), bundle.size);
        }
      });
}

Parsed<TulvoManifest> parse_tulvo_manifest(Reader& reader) {
  return json::read_record<TulvoManifest>(
      reader, kManifestForm, [](Reader& in, TulvoManifest& manifest, std::size_t) {
        return json::store(parse_tulvo_bundle(in), manifest.bundle);
      });
}

Parsed<InstalledFile> parse_installed_file(Reader& reader) {
  return json::read_record<InstalledFile>(
      reader, kFileForm, [](Reader& in, InstalledFile& file, std::size_t field) {
        // Both fields are text, so the index only chooses which member receives it.
        return json::store(json::read_text(in), field == 0 ? file.path : file.sha256);
      });
}

Parsed<std::vector<InstalledFile>> parse_installed_file_list(Reader& reader) {
  // An array of any length, each element read as one InstalledFile.
  return json::read_list(reader, [](Reader& in) { return parse_installed_file(in); });
}

Parsed<InstallState> parse_install_state(Reader& reader) {
  return json::read_record<InstallState>(
      reader, kStateForm, [](Reader& in, InstallState& state, std::size_t field) {
        if (field == 0)
          return json::store(json::read_text(in), state.bundleSha256);
        return json::store(parse_installed_file_list(in), state.files);
      });
}

Parsed<TulvoManifest> parse_tulvo_manifest(ByteSource& body) {
  Reader reader(body);
  // The explicit template argument makes the function pointer select the Reader& overload of
  // parse_tulvo_manifest.
  return whole_document<TulvoManifest>(reader, parse_tulvo_manifest);
}

Parsed<TulvoManifest> parse_tulvo_manifest(std::string_view text) {
  Reader reader(text);
  return whole_document<TulvoManifest>(reader, parse_tulvo_manifest);
}

Parsed<InstallState> parse_install_state(std::string_view text) {
  Reader reader(text);
  return whole_document<InstallState>(reader, parse_install_state);
}

std::string_view describe_tulvo_manifest() {
  return kManifestForm.expected;
}
std::string_view describe_tulvo_bundle() {
  return kBundleForm.expected;
}
std::string_view describe_install_state() {
  return kStateForm.expected;
}
std::string_view describe_installed_file() {
  return kFileForm.expected;
}

void serialize_installed_file(json::Writer& writer, const InstalledFile& file) {
  writer.begin_object();
  write_text_member(writer, "path", file.path);
  write_text_member(writer, "sha256", file.sha256);
  writer.end_object();
}

std::string serialize_install_state(const InstallState& state) {
  std::string out;
  // path and sha256 of each file, with their keys and the indentation.
  out.reserve(64 + state.bundleSha256.size() + state.files.size() * 140);
  json::Writer writer(out, 2);
  writer.begin_object();
  write_text_member(writer, "bundleSha256", state.bundleSha256);
  writer.key("files");
  writer.begin_array();
  for (const InstalledFile& file : state.files)
    serialize_installed_file(writer, file);
  writer.end_array();
  writer.end_object();
  return out;
}

}  // namespace tulvo::install
