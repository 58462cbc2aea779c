#pragma once

// A pull reader of JSON text over a byte stream, which it reads from as it needs bytes, or
// over a whole buffer. It gives tokens, not a tree: record readers walk it directly.
//
//   json::Reader r(source);                      // or json::Reader r(text);
//   auto peek = r.peek_value();                  // Parsed<char>: "EOF while parsing a value"
//   if (!peek) return error;                     // read error or malformed JSON
//   switch (*peek) {
//     case '"': { auto s = r.read_string(); ... }
//     case '{': { r.take(); bool first = true;
//                 while (auto key = r.next_key(first); ...) { r.read_colon(); ... r.skip_value(); }
//                 r.end_object(); }
//     default:  return std::unexpected(r.invalid_type("a string"));
//   }
//   r.end_of_document();                         // only whitespace may follow
//
// Every failure is a json::Error (error.h) positioned where reading stopped; the messages are
// the reader's own fixed English texts ("expected value", "EOF while parsing a string", ...).
// A failed read of the stream gives its ReadError in the Error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "json/error.h"

namespace tulvo::json {

// A JSON number as read: a whole number, written without fraction or exponent, that fits an
// unsigned or a signed 64-bit integer; or any other number as a double (the number -0 and
// integers out of the 64-bit ranges included).
struct Number {
  enum class Kind { unsigned_integer, negative_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t unsigned_value = 0;  // kind unsigned_integer
  std::int64_t negative_value = 0;   // kind negative_integer (always below zero)
  double float_value = 0;            // kind floating

  // "integer `{}`" or "floating point `{}`".
  std::string describe() const;
};

class Reader {
 public:
  // Reads the whole buffer, which must outlive the reader.
  explicit Reader(std::string_view text);
  // Reads from the stream as bytes are needed; the stream must outlive the reader.
  explicit Reader(ByteSource& source);

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Skips whitespace (space, tab, line feed, carriage return only) and gives the next byte
  // without taking it, or none at the end of the input.
  Parsed<std::optional<char>> peek_after_whitespace();
  // The same, where a value must begin: the end of the input fails with "EOF while parsing
  // a value".
  Parsed<char> peek_value();
  // Takes the byte that the last peek gave.
  void take();

  // --- Values. Each starts where peek_after_whitespace showed the value's first byte.

  // At '"': the string with its escapes decoded; it must be valid UTF-8.
  Parsed<std::string> read_string();
  Parsed<void> read_string_into(std::string& out);
  // At '-' or a digit.
  Parsed<Number> read_number();
  // At 'n', 't' or 'f': the literal null, true or false ("expected ident" when misspelt).
  // Gives the boolean's value; false for null.
  Parsed<bool> read_literal();
  // Any value, of any kind and depth, read and dropped without recursion. Numbers are only
  // checked for their form, strings for their escapes and control characters.
  Parsed<void> skip_value();
  // Reads the value that stands here (a scalar whole; only the opening byte of an array or an
  // object) and gives "invalid type: {}, expected {}" with its description and `expected`,
  // positioned after it; or the value's own syntax error; "expected value" where no value
  // can begin; "EOF while parsing a value" at the end.
  Error invalid_type(std::string_view expected);

  // --- Arrays and objects, after their opening byte was taken. `first` starts true.

  // Whether another element follows; at true the element's first byte stands next.
  // "expected `,` or `]`", "trailing comma", "EOF while parsing a list".
  Parsed<bool> next_element(bool& first);
  // The next member's key, or none at the closing brace (not taken). "expected `,` or `}`",
  // "key must be a string", "trailing comma", "EOF while parsing an object".
  Parsed<std::optional<std::string>> next_key(bool& first);
  // The colon after a key ("expected `:`").
  Parsed<void> read_colon();
  // The closing bracket after the last element read: after it "trailing characters", or
  // "trailing comma" for a comma before the bracket.
  Parsed<void> end_array();
  // The closing brace after next_key gave none.
  Parsed<void> end_object();

  // A failure that the caller found inside an array or an object (a missing or repeated
  // field, a wrong length): reads on to the closing byte when it stands next (past a comma
  // for an array) and gives the message positioned there.
  Error fail_in_array(std::string message);
  Error fail_in_object(std::string message);

  // At the end of a document: only whitespace may follow ("trailing characters").
  Parsed<void> end_of_document();

  // An error with the message at the current position.
  Error error(std::string message) const;

 private:
  bool fill_buffer();
  // The next byte without taking it (counted as read), or none at the end or on a read error
  // (then `read_error_` is set).
  std::optional<unsigned char> peek_byte();
  std::optional<unsigned char> next_byte();
  // The next byte without taking it (counted as read), or -1 at the end; a failed read fails.
  Parsed<int> peek_char();
  // Takes the digits that stand next, appending them to `text` when given; gives how many.
  Parsed<std::size_t> take_digits(std::string* text);
  // Skips whitespace and gives the next byte; the end of the input fails with `eof_message`.
  Parsed<char> peek_or_fail(std::string_view eof_message);
  Error take_read_error() const;
  Error eof_or_read_error(std::string message) const;
  Parsed<void> scan_escape(std::string* out);
  Parsed<std::uint16_t> read_hex_escape();
  Parsed<void> skip_string();
  Parsed<void> skip_number();
  Parsed<void> scan_string(std::string* out);
  Parsed<Number> parse_number_after_sign(bool positive);
  Parsed<Number> parse_float(bool positive, std::uint64_t significand, bool integer_overflow);
  void end_after_failure(char closing);

  ByteSource* source_ = nullptr;
  std::vector<char> storage_;
  const char* begin_ = nullptr;  // the bytes in hand
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  bool peeked_ = false;  // the byte at cur_ was looked at, so it counts as read
  bool at_end_ = false;
  std::optional<ReadError> read_error_;
  // Position of begin_: lines ended before it and bytes of its line before it.
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
  // The digits and marks of the number being read, for the conversion to double.
  std::string number_text_;
};

}  // namespace tulvo::json
