/*
 * Tests the JSON reader. parse_value builds a whole Value, Reader::skip_value checks a value's
 * form without building it, and Reader::invalid_type describes a value of the wrong kind. A
 * failure's full_text is a message, then "at line L column C". C is the 1-based position on its
 * line of the last byte read, and 0 right after a newline or before any byte. Each document is
 * read from a buffer, in 4096-byte chunks and one byte at a time, and all three must agree, so
 * results and positions cannot depend on chunk ends. A failing source is told apart from malformed
 * text.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/test_sources.h"
#include "json/value.h"

namespace tulvo::json {
namespace {

using testing::ChunkedSource;

// The outcome of reading a whole document as a Value, as one comparable text.
std::string outcome(const Parsed<Value>& v) {
  // Success and failure become one string, "ok " and the value written back as JSON or the error's
  // full text, so a single comparison covers both.
  return v ? "ok " + to_json(*v) : v.error().full_text();
}

// Every document is read from the whole buffer, from a stream in large chunks and from a
// stream that gives one byte at a time; all three must agree.
std::string read_all_ways(std::string_view text) {
  const std::string from_buffer = outcome(parse_value(text));
  // 4096 bytes is more than any text below, so this source hands over each document in one piece.
  ChunkedSource large(text, 4096);
  ChunkedSource single(text, 1);
  // Both streams are checked against the buffer's outcome, which is then returned for comparison
  // with the expected text.
  EXPECT_EQ(outcome(parse_value(large)), from_buffer) << text;
  EXPECT_EQ(outcome(parse_value(single)), from_buffer) << text;
  return from_buffer;
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(ReaderTest, MalformedDocumentsGiveMessageAndPosition) {
  // Positions point at the last byte read: "[1,2" fails at column 4 after its last digit, and
  // "{\"a\" 1}" at column 6, on the "1". A run of 400 zeros after "1" is out of range at its last
  // digit, column 401. Yet "0." with 400 zeros, then "1e330", is 1e-401 times 1e330, so it reads
  // as 1e-71.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[tru ]", "expected ident at line 1 column 5"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[1,}", "expected value at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      // A "\u" escape fails at its first byte that is not a hexadecimal digit, wherever the
      // text ends.
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12x", "invalid escape at line 1 column 6"},
      {"\"\\ux", "invalid escape at line 1 column 4"},
      {"\"\\u\"", "invalid escape at line 1 column 4"},
      {"\"\\u1", "EOF while parsing a string at line 1 column 4"},
      {"\"\\ud800\\u12x", "invalid escape at line 1 column 12"},
      {"\"\\ud800\\u", "EOF while parsing a string at line 1 column 9"},
      {"[\"a\",\n\"\\uZ", "invalid escape at line 2 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 8"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"[0." + std::string(400, '0') + "1e330]", "ok [1e-71]"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"{}\n\n }", "trailing characters at line 3 column 2"},
      {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
  };
  // Each expected text must hold for the buffer and both chunk sizes.
  for (const Case& c : cases)
    EXPECT_EQ(read_all_ways(c.text), c.expected) << c.text;
}

TEST(ReaderTest, FailedStreamReadKeepsItsErrorAndTimeOut) {
  for (const bool timed_out : {false, true}) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
      // The source gives this text and then fails with the given error, whose timed_out flag must
      // survive into the parse error.
      ChunkedSource source("{\"a\":\n [1, ", chunk, ReadError{"connection reset", timed_out});
      auto v = parse_value(source);
      ASSERT_FALSE(v);
      EXPECT_TRUE(v.error().is_read_error());
      EXPECT_EQ(v.error().timed_out(), timed_out);
      EXPECT_EQ(v.error().message, "connection reset");
      // The position is just after the last byte delivered; the second line " [1, " has five
      // bytes, so column 5.
      EXPECT_EQ(v.error().full_text(), "connection reset at line 2 column 5");
    }
  }
}

TEST(ReaderTest, ReadingFailuresAreNotReadErrors) {
  // Malformed text fails with no read error and no time-out, so a caller can tell bad JSON from a
  // failing source.
  auto v = parse_value("[");
  ASSERT_FALSE(v);
  EXPECT_FALSE(v.error().is_read_error());
  EXPECT_FALSE(v.error().timed_out());
}

TEST(ReaderTest, SkipValueAcceptsAnyDepthWithoutRecursion) {
  // 200000 levels of nesting; the second text puts them inside an object member, so closing both
  // arrays and an object is counted correctly.
  const std::size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  for (const std::string& text :
       {deep, "{\"a\":" + std::string(depth, '[') + "{}" + std::string(depth, ']') + "}"}) {
    Reader reader(text);
    ASSERT_TRUE(reader.skip_value());
    // skip_value must stop right after the outer value, with nothing left but the end of the text.
    EXPECT_TRUE(reader.end_of_document());
  }
}

// The same text may fail differently here than with parse_value: "[1,]" gives "expected value"
// rather than "trailing comma", and "-" gives "invalid number" at column 1 rather than an EOF
// message.
TEST(ReaderTest, SkipValueChecksFormOnly) {
  // Skipped numbers are not converted and skipped strings not decoded; their form still
  // matters, and so does the layout of arrays and objects.
  const Case cases[] = {
      {"1e999", "ok"},
      {"\"\xFF\"", "ok"},
      {"\"\\udc00\"", "ok"},
      {"[1,{\"a\":[true,null,\"x\"]},-0.5e+3]", "ok"},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 2}", "expected `:` at line 1 column 6"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[[]", "EOF while parsing a list at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u00g0\"", "invalid escape at line 1 column 6"},
      {"\"\\u0g", "invalid escape at line 1 column 5"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
       "column 0"},
  };
  for (const Case& c : cases) {
    // Chunk 0 makes the Reader read the text directly, and 1 makes it read through a one-byte
    // source; both must give the same text.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
      ChunkedSource source(c.text, chunk);
      auto reader =
          chunk == 0 ? std::make_unique<Reader>(c.text) : std::make_unique<Reader>(source);
      auto skipped = reader->skip_value();
      EXPECT_EQ(skipped ? "ok" : skipped.error().full_text(), c.expected) << c.text;
    }
  }
}

TEST(ReaderTest, InvalidTypeDescribesTheValueAndStopsAfterIt) {
  const Case cases[] = {
      {"null", "invalid type: null, expected a string at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected a string at line 1 column 5"},
      {"  12\n", "invalid type: integer `12`, expected a string at line 2 column 0"},
      {"-7,", "invalid type: integer `-7`, expected a string at line 1 column 3"},
      {"1.5", "invalid type: floating point `1.5`, expected a string at line 1 column 3"},
      {"\"q\\\"\"", "invalid type: string \"q\\\"\", expected a string at line 1 column 5"},
      {"[1]", "invalid type: sequence, expected a string at line 1 column 1"},
      {"{}", "invalid type: map, expected a string at line 1 column 1"},
      {"nil", "expected ident at line 1 column 2"},
      {"?", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    Reader reader(c.text);
    // Text that is not a value gives the reader's own parse error, not an invalid-type message:
    // "nil" fails at its "i", column 2.
    EXPECT_EQ(reader.invalid_type("a string").full_text(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tulvo::json
