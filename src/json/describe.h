#pragma once

// The descriptions of JSON values, and the reading errors that name a value, a length or a
// field. These texts are written here once: the Reader, the record readers (record.h) over a
// Reader or over a parsed Value, and the command arguments all build their messages with them.
//
//   describe_float(12.0)        -> "floating point `12.0`"
//   describe_string("a\"b")     -> "string \"a\\\"b\""
//   describe_integer(-1)        -> "integer `-1`"
//   invalid_type_message("map", "a string") -> "invalid type: map, expected a string"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tulvo::json {

inline constexpr std::string_view kNullDescription = "null";
inline constexpr std::string_view kSequenceDescription = "sequence";
inline constexpr std::string_view kMapDescription = "map";

// "boolean `true`" or "boolean `false`".
std::string describe_bool(bool value);
// "integer `{}`" with the decimal value, a minus sign before a negative one.
std::string describe_integer(std::int64_t value);
std::string describe_integer(std::uint64_t value);
// "floating point `{}`" with format_float's text.
std::string describe_float(double value);
// "string " and the text between double quotes, with the quotation mark, the backslash and
// control characters escaped ("\t", "\r", "\n", "\0", others as "\u{1b}").
std::string describe_string(std::string_view text);

// A double in the fewest digits that read back as the same value: plain when it has at most
// 16 integer digits and is not below 0.00001 in magnitude (a whole number ends in ".0"),
// otherwise in exponent form such as "1e20", "1.5e-7". Not finite values give "NaN", "inf",
// "-inf" (JSON has none).
std::string format_float(double value);
void append_float(std::string& out, double value);

// "invalid type: {}, expected {}": a value of the wrong kind (or form, such as a fraction where
// a whole number is expected), by its description and what was expected there.
std::string invalid_type_message(std::string_view found, std::string_view expected);
// "invalid value: {}, expected {}": a value of the right kind out of the expected range.
std::string invalid_value_message(std::string_view found, std::string_view expected);
// "invalid length {}, expected {}": an array of the wrong number of elements.
std::string invalid_length_message(std::size_t length, std::string_view expected);
// "missing field `{}`" and "duplicate field `{}`", with the field's key.
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);

}  // namespace tulvo::json
