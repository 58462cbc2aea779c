#pragma once

// The descriptions of JSON values that reading errors use in "invalid type: {}, expected {}":
//
//   describe_float(12.0)        -> "floating point `12.0`"
//   describe_string("a\"b")     -> "string \"a\\\"b\""
//   describe_integer(-1)        -> "integer `-1`"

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

}  // namespace tulvo::json
