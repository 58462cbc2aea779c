/*
 * Reads the manifest and state records from a JSON reader and writes the state file. Every record
 * goes through read_record, which accepts the record's object or array form and calls a per-record
 * lambda with a field index to read that field into the record. Nested records and the file list
 * are read by calling the other parse functions from those lambdas, and store moves their results
 * in. The text overloads go through whole_document, which also demands the end of the input.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "install/records_json.h"
#include "json/describe.h"

namespace tulvo::install {

namespace {

using json::Parsed;
using json::Reader;

// Shared by the forms below and the describe functions, so a type error and a caller's description
// name a record alike.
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

// Each form lists its keys in the record's field order; a key's position in keys is the field
// index handed to the reader lambda.
constexpr RecordForm<1> kManifestForm{
    kManifestExpected, "struct TulvoManifest with 1 element", {"bundle"}};
constexpr RecordForm<3> kBundleForm{
    kBundleExpected, "struct TulvoBundle with 3 elements", {"url", "sha256", "size"}};
constexpr RecordForm<2> kStateForm{
    kStateExpected, "struct InstallState with 2 elements", {"bundleSha256", "files"}};
constexpr RecordForm<2> kFileForm{
    kFileExpected, "struct InstalledFile with 2 elements", {"path", "sha256"}};

// Reads a record in its object or array form; `read_field(record, index)` reads one field's
// value where it stands into the record.
template <class Record, std::size_t N, class ReadField>
Parsed<Record> read_record(Reader& reader, const RecordForm<N>& form, ReadField&& read_field) {
  // The value's first character decides the form: "[" is the array form, "{" the object form,
  // anything else a type error naming the record.
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(peek.error());
  Record record;

  if (*peek == '[') {
    reader.take();
    bool first = true;
    // The array form takes its elements in field order: for InstalledFile, ["a"] reads path, then
    // at i == 1 finds the array closed and fails with "invalid length 1, expected struct
    // InstalledFile with 2 elements".
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element(first);
      if (!more)
        return std::unexpected(more.error());
      if (!*more) {
        return std::unexpected(reader.fail_in_array(
            fill("invalid length {}, expected {}", {std::to_string(i), form.length_text})));
      }
      if (auto field = read_field(record, i); !field)
        return std::unexpected(field.error());
    }
    if (auto end = reader.end_array(); !end)
      return std::unexpected(end.error());
    return record;
  }

  if (*peek != '{')
    return std::unexpected(reader.invalid_type(form.expected));
  reader.take();
  std::array<bool, N> seen{};
  bool first = true;
  for (;;) {
    auto key = reader.next_key(first);
    if (!key)
      return std::unexpected(key.error());
    if (!*key)
      break;
    // A key not among the form's keys leaves find at end, so index becomes N, the marker for an
    // unknown key.
    const auto named = std::find(form.keys.begin(), form.keys.end(), **key);
    const auto index = static_cast<std::size_t>(named - form.keys.begin());
    // A repeated field fails before its colon and value are read.
    if (index < N && seen[index]) {
      return std::unexpected(
          reader.fail_in_object(fill("duplicate field `{}`", {form.keys[index]})));
    }
    if (auto colon = reader.read_colon(); !colon)
      return std::unexpected(colon.error());
    // Another key: its value is skipped, whatever its kind and depth.
    auto value = index == N ? reader.skip_value() : read_field(record, index);
    if (!value)
      return std::unexpected(value.error());
    if (index < N)
      seen[index] = true;
  }
  // Found only at the closing brace: the first field missing in declaration order.
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i])
      return std::unexpected(reader.fail_in_object(fill("missing field `{}`", {form.keys[i]})));
  }
  if (auto end = reader.end_object(); !end)
    return std::unexpected(end.error());
  return record;
}

// Stores a nested reading's result in `out`.
template <class T>
Parsed<void> store(Parsed<T> parsed, T& out) {
  // out is assigned only on success, so a failed nested read leaves the record's field as it was.
  if (!parsed)
    return std::unexpected(parsed.error());
  out = std::move(*parsed);
  return {};
}

Parsed<void> read_text(Reader& reader, std::string& out) {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek != '"')
    return std::unexpected(reader.invalid_type("a string"));
  out.clear();
  return reader.read_string_into(out);
}

Parsed<void> read_size(Reader& reader, std::uint64_t& out) {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(peek.error());
  // Only a minus sign or a digit can start a number; strings, objects and literals are type errors
  // expecting u64.
  if (*peek != '-' && (*peek < '0' || *peek > '9'))
    return std::unexpected(reader.invalid_type("u64"));
  auto number = reader.read_number();
  if (!number)
    return std::unexpected(number.error());
  // An integer that fits in unsigned 64 bits is taken, e.g. 1048576; a negative one such as -3 is
  // refused as a wrong value; one read as floating, such as 1.5, as a wrong type.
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
  // -0, fractions, exponents and integers out of the 64-bit ranges.
  return std::unexpected(
      reader.error(fill("invalid type: {}, expected {}", {number->describe(), "u64"})));
}

// Reads one record with read, then requires the reader to be at the end of its input; a failed
// record is returned as it is, before any end check.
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
  // Size is the only number; the default label reaches it at index 2, since read_record never
  // passes an index of N or above.
  return read_record<TulvoBundle>(reader, kBundleForm, [&](TulvoBundle& bundle, std::size_t field) {
    switch (field) {
      case 0:
        return read_text(reader, bundle.url);
      case 1:
        return read_text(reader, bundle.sha256);
      default:
        return read_size(reader, bundle.size);
    }
  });
}

Parsed<TulvoManifest> parse_tulvo_manifest(Reader& reader) {
  return read_record<TulvoManifest>(reader, kManifestForm,
                                    [&](TulvoManifest& manifest, std::size_t) {
                                      return store(parse_tulvo_bundle(reader), manifest.bundle);
                                    });
}

Parsed<InstalledFile> parse_installed_file(Reader& reader) {
  return read_record<InstalledFile>(reader, kFileForm, [&](InstalledFile& file, std::size_t field) {
    return read_text(reader, field == 0 ? file.path : file.sha256);
  });
}

// Any number of files, none included, each an InstalledFile in either form; a value that is not an
// array is a type error expecting "a sequence".
Parsed<std::vector<InstalledFile>> parse_installed_file_list(Reader& reader) {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek != '[')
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
  if (auto end = reader.end_array(); !end)
    return std::unexpected(end.error());
  return files;
}

Parsed<InstallState> parse_install_state(Reader& reader) {
  return read_record<InstallState>(reader, kStateForm, [&](InstallState& state, std::size_t field) {
    if (field == 0)
      return read_text(reader, state.bundleSha256);
    return store(parse_installed_file_list(reader), state.files);
  });
}

Parsed<TulvoManifest> parse_tulvo_manifest(ByteSource& body) {
  Reader reader(body);
  // The template argument fixes the pointer type to Parsed<TulvoManifest>(*)(Reader&), which picks
  // the Reader& overload out of the three parse_tulvo_manifest overloads.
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

// These return the texts read_record gives to invalid_type, so callers describe a record as its
// type errors do.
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

// Keys come out in field order, bundleSha256 then files, each file path then sha256; the
// reservation is an estimate, e.g. 64 + 64 + 3 * 140 = 548 bytes for three files under a
// 64-character digest.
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
