/*
 * Builds the texts that name JSON values and the reading errors around them. Integers are written
 * in decimal, strings are quoted with control characters escaped, and doubles use the shortest
 * digits that read back exactly. append_float does the float work for describe_float and
 * format_float, and the message builders fill fixed patterns. No state is kept.
 */
#include "json/describe.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "base/text.h"

namespace tulvo::json {

std::string describe_bool(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

std::string describe_integer(std::int64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string describe_integer(std::uint64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string describe_float(double value) {
  std::string out = "floating point `";
  append_float(out, value);
  out += '`';
  return out;
}

namespace {

void append_hex_escape(std::string& out, std::uint32_t code_point) {
  // Built whole and appended once ("\u{1b}").
  char escape[16] = {'\\', 'u', '{'};
  char* end = std::to_chars(escape + 3, escape + sizeof escape - 1, code_point, 16).ptr;
  *end++ = '}';
  out.append(escape, static_cast<std::size_t>(end - escape));
}

}  // namespace

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  out.reserve(out.size() + text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_hex_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the second block of control characters.
      append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest digits that read back as the same value, as d.ddde±x.
  std::array<char, 64> buffer;
  // Scientific to_chars with no precision gives the shortest round-trip digits, e.g. 12.0 as
  // "1.2e+01" and 0.0 as "0e+00".
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific);
  (void)ec;
  const char* p = buffer.data();
  if (*p == '-') {
    out += '-';
    ++p;
  }
  std::string digits;
  while (p < end && *p != 'e') {
    if (*p != '.')
      digits += *p;
    ++p;
  }
  int exponent = 0;
  if (p < end)
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // the value is 0.digits times ten to the power kk
  const int k = kk - length;
  // 12.0 has digits "12" and kk 2, so k is 0 and this branch gives "12.0". 123.45 (kk 3) takes the
  // next branch as "123.45", and 0.00001 (kk -4) takes the third as "0.00001". 1.5e-7 (kk -6) and
  // 1e20 (kk 21) take the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    // kk - 1 undoes the shift to the 0.digits form, giving to_chars' own exponent without its '+'
    // or leading zeros.
    out += std::to_string(kk - 1);
  }
}

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fill("invalid type: {}, expected {}", {found, expected});
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return fill("invalid value: {}, expected {}", {found, expected});
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return fill("invalid length {}, expected {}", {std::to_string(length), expected});
}

std::string missing_field_message(std::string_view key) {
  return fill("missing field `{}`", {key});
}

std::string duplicate_field_message(std::string_view key) {
  return fill("duplicate field `{}`", {key});
}

}  // namespace tulvo::json
