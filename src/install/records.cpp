#include <array>
#include <utility>

#include "base/text.h"
#include "install/records_json.h"
#include "json/describe.h"

namespace tulvo::install {

namespace {

using json::Parsed;
using json::Reader;

constexpr std::string_view kManifestExpected = "struct TulvoManifest";
constexpr std::string_view kBundleExpected = "struct TulvoBundle";
constexpr std::string_view kStateExpected = "struct InstallState";
constexpr std::string_view kFileExpected = "struct InstalledFile";

// The fixed texts and field keys of one record.
template <std::size_t N>
struct RecordForm {
  std::string_view expected;             // where a value of another kind stands
  std::string_view length_text;          // the array form's length
  std::array<std::string_view, N> keys;  // in declaration order
};

constexpr RecordForm<1> kManifestForm{
    kManifestExpected, "struct TulvoManifest with 1 element", {"bundle"}};
constexpr RecordForm<3> kBundleForm{
    kBundleExpected, "struct TulvoBundle with 3 elements", {"url", "sha256", "size"}};
constexpr RecordForm<2> kStateForm{
    kStateExpected, "struct InstallState with 2 elements", {"bundleSha256", "files"}};
constexpr RecordForm<2> kFileForm{
    kFileExpected, "struct InstalledFile with 2 elements", {"path", "sha256"}};

// Reads a record in its object or array form; `read_field(index)` reads one field's value
// where it stands.
template <std::size_t N, class ReadField>
Parsed<void> read_record(Reader& reader, const RecordForm<N>& form, ReadField&& read_field) {
  auto peek = reader.peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  if (!*peek)
    return std::unexpected(reader.error("EOF while parsing a value"));

  if (**peek == '[') {
    reader.take();
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element(first);
      if (!more)
        return std::unexpected(more.error());
      if (!*more) {
        return std::unexpected(reader.fail_in_array(
            fill("invalid length {}, expected {}", {std::to_string(i), form.length_text})));
      }
      auto field = read_field(i);
      if (!field)
        return field;
    }
    return reader.end_array();
  }

  if (**peek == '{') {
    reader.take();
    std::array<bool, N> seen{};
    bool first = true;
    for (;;) {
      auto key = reader.next_key(first);
      if (!key)
        return std::unexpected(key.error());
      if (!*key)
        break;
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (form.keys[i] == **key)
          index = i;
      }
      if (index < N && seen[index]) {
        return std::unexpected(
            reader.fail_in_object(fill("duplicate field `{}`", {form.keys[index]})));
      }
      auto colon = reader.read_colon();
      if (!colon)
        return colon;
      if (index == N) {
        // Another key: its value is skipped, whatever its kind and depth.
        auto skipped = reader.skip_value();
        if (!skipped)
          return skipped;
        continue;
      }
      auto field = read_field(index);
      if (!field)
        return field;
      seen[index] = true;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i]) {
        return std::unexpected(reader.fail_in_object(fill("missing field `{}`", {form.keys[i]})));
      }
    }
    return reader.end_object();
  }

  return std::unexpected(reader.invalid_type(form.expected));
}

Parsed<void> read_text(Reader& reader, std::string& out) {
  auto peek = reader.peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  if (!*peek)
    return std::unexpected(reader.error("EOF while parsing a value"));
  if (**peek != '"')
    return std::unexpected(reader.invalid_type("a string"));
  out.clear();
  return reader.read_string_into(out);
}

Parsed<void> read_size(Reader& reader, std::uint64_t& out) {
  auto peek = reader.peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  if (!*peek)
    return std::unexpected(reader.error("EOF while parsing a value"));
  const char c = **peek;
  if (c != '-' && (c < '0' || c > '9'))
    return std::unexpected(reader.invalid_type("u64"));
  auto number = reader.read_number();
  if (!number)
    return std::unexpected(number.error());
  switch (number->kind) {
    case json::Number::Kind::unsigned_integer:
      out = number->unsigned_value;
      return {};
    case json::Number::Kind::negative_integer:
      return std::unexpected(
          reader.error(fill("invalid value: {}, expected {}", {number->describe(), "u64"})));
    case json::Number::Kind::floating:
      break;
  }
  return std::unexpected(
      reader.error(fill("invalid type: {}, expected {}", {number->describe(), "u64"})));
}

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
  TulvoBundle bundle;
  auto read = read_record(reader, kBundleForm, [&](std::size_t field) -> Parsed<void> {
    switch (field) {
      case 0:
        return read_text(reader, bundle.url);
      case 1:
        return read_text(reader, bundle.sha256);
      default:
        return read_size(reader, bundle.size);
    }
  });
  if (!read)
    return std::unexpected(read.error());
  return bundle;
}

Parsed<TulvoManifest> parse_tulvo_manifest(Reader& reader) {
  TulvoManifest manifest;
  auto read = read_record(reader, kManifestForm, [&](std::size_t) -> Parsed<void> {
    auto bundle = parse_tulvo_bundle(reader);
    if (!bundle)
      return std::unexpected(bundle.error());
    manifest.bundle = std::move(*bundle);
    return {};
  });
  if (!read)
    return std::unexpected(read.error());
  return manifest;
}

Parsed<InstalledFile> parse_installed_file(Reader& reader) {
  InstalledFile file;
  auto read = read_record(reader, kFileForm, [&](std::size_t field) -> Parsed<void> {
    return read_text(reader, field == 0 ? file.path : file.sha256);
  });
  if (!read)
    return std::unexpected(read.error());
  return file;
}

Parsed<std::vector<InstalledFile>> parse_installed_file_list(Reader& reader) {
  auto peek = reader.peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  if (!*peek)
    return std::unexpected(reader.error("EOF while parsing a value"));
  if (**peek != '[')
    return std::unexpected(reader.invalid_type("a sequence"));
  reader.take();
  std::vector<InstalledFile> files;
  bool first = true;
  for (;;) {
    auto more = reader.next_element(first);
    if (!more)
      return std::unexpected(more.error());
    if (!*more)
      break;
    auto file = parse_installed_file(reader);
    if (!file)
      return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  auto end = reader.end_array();
  if (!end)
    return std::unexpected(end.error());
  return files;
}

Parsed<InstallState> parse_install_state(Reader& reader) {
  InstallState state;
  auto read = read_record(reader, kStateForm, [&](std::size_t field) -> Parsed<void> {
    if (field == 0)
      return read_text(reader, state.bundleSha256);
    auto files = parse_installed_file_list(reader);
    if (!files)
      return std::unexpected(files.error());
    state.files = std::move(*files);
    return {};
  });
  if (!read)
    return std::unexpected(read.error());
  return state;
}

Parsed<TulvoManifest> parse_tulvo_manifest(ByteSource& body) {
  Reader reader(body);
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
  return kManifestExpected;
}
std::string_view describe_tulvo_bundle() {
  return kBundleExpected;
}
std::string_view describe_install_state() {
  return kStateExpected;
}
std::string_view describe_installed_file() {
  return kFileExpected;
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
