#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/byte_source.h"
#include "json/error.h"

// Reading a response body as JSON: the body stream, after its content decoding, is handed to
// a reader that pulls bytes as it needs them, so the body is never held whole.
//
//   auto manifest = http::read_json(response, [](ByteSource& body) {
//     return install::parse_tulvo_manifest(body);
//   });
//   if (!manifest) ... manifest.error()   // "Failed to read JSON: ... at line 1 column 2"
namespace tulvo::http {

// The text of a failed JSON reading of a body: "Failed to read JSON: {}" with the reader's
// message and position; when reading the body itself failed, with the read error's own text
// in place of the message and position; when that read timed out, the read error's text alone.
std::string json_failure_text(const json::Error& error);

// Runs `parse` (ByteSource& -> json::Parsed<T>) over the body; a failure gives its
// json_failure_text.
template <class Parse>
auto read_json(ByteSource& body, Parse&& parse)
    -> Expected<typename decltype(parse(body))::value_type, std::string> {
  auto parsed = std::forward<Parse>(parse)(body);
  if (!parsed)
    return std::unexpected(json_failure_text(parsed.error()));
  return std::move(*parsed);
}

}  // namespace tulvo::http
