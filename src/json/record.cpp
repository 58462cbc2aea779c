/*
 * Field readers for both inputs. The Reader versions peek the value's first byte and either read
 * the value or have invalid_type read it and report the kind found. The Value versions check the
 * parsed kind and give the bare message.
 */
#include "json/record.h"

namespace tulvo::json {

Parsed<std::string> read_text(Reader& in) {
  auto peek = in.peek_value();
  if (!peek)
    return std::unexpected(std::move(peek.error()));
  // Any other first byte is not a string; invalid_type reads that value whole, so the error is
  // positioned after it.
  if (*peek != '"')
    return std::unexpected(in.invalid_type(kExpectString));
  return in.read_string();
}

Decoded<std::string> read_text(const Value& in) {
  if (!in.is_string())
    return std::unexpected(invalid_type_message(describe(in), kExpectString));
  return in.as_string();
}

Parsed<std::optional<std::string>> read_optional_text(Reader& in) {
  auto peek = in.peek_value();
  if (!peek)
    return std::unexpected(std::move(peek.error()));
  if (*peek == 'n') {
    // null, or a misspelt literal ("expected ident").
    if (auto null = in.read_literal(); !null)
      return std::unexpected(std::move(null.error()));
    return std::nullopt;
  }
  // Any other byte, 't' and 'f' included, goes to read_text, which fails naming "a string".
  return read_text(in);
}

Decoded<std::optional<std::string>> read_optional_text(const Value& in) {
  // Any kind but null goes to read_text's type check.
  if (in.is_null())
    return std::nullopt;
  return read_text(in);
}

Parsed<std::uint64_t> read_u64(Reader& in) {
  auto peek = in.peek_value();
  if (!peek)
    return std::unexpected(std::move(peek.error()));
  // Only '-' or a digit can begin a number.
  if (*peek != '-' && (*peek < '0' || *peek > '9'))
    return std::unexpected(in.invalid_type(kExpectU64));
  auto number = in.read_number();
  if (!number)
    return std::unexpected(std::move(number.error()));
  switch (number->kind) {
    case Number::Kind::unsigned_integer:
      return number->unsigned_value;
    case Number::Kind::negative_integer:
      // For example, -5 gives "invalid value: integer `-5`, expected u64", positioned after the
      // number.
      return std::unexpected(in.error(invalid_value_message(number->describe(), kExpectU64)));
    case Number::Kind::floating:
      break;
  }
  // -0, fractions, exponents and integers out of the 64-bit ranges.
  return std::unexpected(in.error(invalid_type_message(number->describe(), kExpectU64)));
}

}  // namespace tulvo::json
