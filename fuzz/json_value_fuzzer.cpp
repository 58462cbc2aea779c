// The JSON reader and value type on arbitrary text.
//
// Invariants: the stream reader, fed in pieces of every size, gives exactly what the buffer
// reader gives (the value, or the same error at the same line and column); skipping a value
// agrees between the two readers too; a stream that fails part way gives its read error or
// the error that the buffer reader found before that place; a value read is written back by
// to_json as text that reads as the same value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/value.h"

using namespace tulvo;

namespace {

json::Parsed<void> skip_document(json::Reader& reader) {
  if (auto skipped = reader.skip_value(); !skipped)
    return skipped;
  return reader.end_of_document();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint64_t seed = fuzz::input_hash(text);

  const json::Parsed<json::Value> whole = json::parse_value(text);
  for (const std::size_t max_piece : {std::size_t{1}, std::size_t{7}, size}) {
    fuzz::PiecewiseSource source(text, seed, max_piece);
    fuzz::check_same(whole, json::parse_value(source), "parse_value: buffer and stream differ");
  }
  {
    fuzz::PiecewiseSource failing(text, seed, 3, static_cast<std::size_t>(seed % (size + 1)));
    fuzz::check_failed_stream(whole, json::parse_value(failing),
                              "parse_value: a failing stream and the buffer disagree");
  }

  {
    json::Reader buffer_reader(text);
    fuzz::PiecewiseSource source(text, seed, 5);
    json::Reader stream_reader(source);
    const json::Parsed<void> buffer = skip_document(buffer_reader);
    const json::Parsed<void> stream = skip_document(stream_reader);
    fuzz::check(buffer.has_value() == stream.has_value(), "skip_value: buffer and stream differ");
    if (!buffer) {
      fuzz::check(fuzz::same_error(buffer.error(), stream.error()),
                  "skip_value: buffer and stream fail differently",
                  buffer.error().full_text() + "\n" + stream.error().full_text());
    }
    // Whatever reads as a value also skips as one.
    if (whole)
      fuzz::check(buffer.has_value(), "skip_value refuses a value that reads",
                  buffer ? "" : buffer.error().full_text());
  }

  if (whole) {
    (void)json::describe(*whole);
    const std::string written = json::to_json(*whole);
    const json::Parsed<json::Value> again = json::parse_value(written);
    fuzz::check(again.has_value(), "to_json wrote text that does not read",
                written + "\n" + (again ? "" : again.error().full_text()));
    fuzz::check(*again == *whole, "to_json does not round-trip", written);
  }
  return 0;
}
