#pragma once

// The JSON forms of the installation records: their readers, expectation texts and the state
// file's writer.
//
//   json::Parsed<TulvoManifest> m = parse_tulvo_manifest(body_stream);   // reads to the end
//   if (!m) ... m.error().full_text()   // "missing field `bundle` at line 1 column 2"
//   json::Parsed<InstallState> s = parse_install_state(file_bytes);
//   std::string text = serialize_install_state(state);                   // the state file
//
// Readers follow the record rules of json/record.h: the object form (keys in any order, other
// keys skipped, a field's key given twice or missing refused) or the array form (one element
// per field in declaration order). Every field is required.

#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "install/records.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tulvo::install {

// Whole documents: one record, then only whitespace to the end ("trailing characters").
json::Parsed<TulvoManifest> parse_tulvo_manifest(ByteSource& body);
json::Parsed<TulvoManifest> parse_tulvo_manifest(std::string_view text);
json::Parsed<InstallState> parse_install_state(std::string_view text);

// One record or list where it stands in the reader; nothing after it is read.
json::Parsed<TulvoManifest> parse_tulvo_manifest(json::Reader& reader);
json::Parsed<TulvoBundle> parse_tulvo_bundle(json::Reader& reader);
json::Parsed<InstallState> parse_install_state(json::Reader& reader);
json::Parsed<InstalledFile> parse_installed_file(json::Reader& reader);
json::Parsed<std::vector<InstalledFile>> parse_installed_file_list(json::Reader& reader);

// The expectation texts: "struct TulvoManifest", "struct TulvoBundle", ...
std::string_view describe_tulvo_manifest();
std::string_view describe_tulvo_bundle();
std::string_view describe_install_state();
std::string_view describe_installed_file();

// The state file text: indented by two spaces per level, no line feed at the end.
std::string serialize_install_state(const InstallState& state);
// One InstalledFile as an object, at the writer's nesting level.
void serialize_installed_file(json::Writer& writer, const InstalledFile& file);

}  // namespace tulvo::install
