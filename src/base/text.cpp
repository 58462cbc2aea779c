/*
 * Text helpers of the core: a "{}" filler, ASCII case helpers, and a UTF-8 decoder that the
 * validity check, lossy repair, UTF-16 conversions and white-space trimming all build on.
 * decode_utf8 reads one sequence at a position and gives its code point, or none, together with
 * the number of bytes to step over. Callers advance by that length, so a loop over text always
 * moves forward. The Utf8Form argument decides whether encoded surrogates (lead 0xED) decode, and
 * each caller then keeps or replaces them.
 */
#include "base/text.h"

#include <cstdint>

namespace tulvo {

// Each "{}" takes the next argument in order; once the arguments run out, a further "{}" is copied
// as text, and extra arguments are dropped: fill("a {} b {}", {"x"}) gives "a x b {}".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (next != args.end() && pattern[i] == '{' && i + 1 < pattern.size() &&
        pattern[i + 1] == '}') {
      out.append(*next++);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

void append_utf16(std::u16string& out, char32_t cp) {
  // Above U+FFFF the value is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
  // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

Utf8Sequence decode_utf8(std::string_view s, std::size_t pos, Utf8Form form) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // The caller must pass pos inside s; nothing here checks it.
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80)
    return {lead, 1};
  int needed;
  // The range of the byte after the lead, which rules out overlong forms, code points above
  // U+10FFFF and, in UTF-8, the surrogates; every later byte is 0x80 to 0xBF.
  std::uint8_t low = 0x80, high = 0xBF;
  char32_t cp;
  // Leads 0xC0 and 0xC1, stray continuation bytes 0x80 to 0xBF, and 0xF5 and above all reach the
  // final branch and are refused as one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    // In plain UTF-8, 0xED followed by 0xA0 to 0xBF would encode U+D800 to U+DFFF, so the second
    // byte is capped at 0x9F; the other form lets them decode.
    if (lead == 0xED && form == Utf8Form::kUtf8)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  std::size_t i = pos + 1;
  for (int k = 0; k < needed; ++k, ++i) {
    // On a bad or missing byte, the length counts only the bytes before it, so the bad byte starts
    // the next sequence: "\xE2\x82A" gives none with length 2, then 'A'.
    if (i >= s.size() || byte(i) < low || byte(i) > high)
      return {std::nullopt, i - pos};
    cp = (cp << 6) | (byte(i) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {cp, i - pos};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // ASCII bytes are skipped without a call to the decoder.
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Sequence sequence = decode_utf8(bytes, pos);
    if (!sequence.code_point)
      return false;
    pos += sequence.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string lossy_utf8(std::string_view bytes, Utf8Form form) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Sequence sequence = decode_utf8(bytes, pos, form);
    // Valid sequences are copied byte for byte; each invalid one, and any surrogate the permissive
    // form let through, becomes U+FFFD, three bytes.
    if (sequence.code_point && !is_surrogate(*sequence.code_point))
      out.append(bytes.substr(pos, sequence.length));
    else
      append_utf8(out, kReplacement);
    pos += sequence.length;
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view units, Utf8Form form) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate followed by a low one is combined: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (is_surrogate(u) && form == Utf8Form::kUtf8) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  return utf16_to_utf8(units, Utf8Form::kUtf8);
}

std::u16string utf8_to_utf16(std::string_view bytes, Utf8Form form) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Sequence sequence = decode_utf8(bytes, pos, form);
    // Invalid sequences become U+FFFD; surrogates that the permissive form decodes pass through as
    // single units.
    append_utf16(out, sequence.code_point.value_or(kReplacement));
    pos += sequence.length;
  }
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The code point of the sequence that ends at `end` (exclusive) and its length, or none.
Utf8Sequence decode_last(std::string_view s, std::size_t end) {
  // Steps back over continuation bytes to a lead byte, four bytes at most, then decodes forward
  // from there.
  std::size_t start = end;
  int back = 0;
  while (start > 0 && back < 4) {
    --start;
    ++back;
    if ((static_cast<std::uint8_t>(s[start]) & 0xC0) != 0x80)
      break;
  }
  const Utf8Sequence sequence = decode_utf8(s, start);
  // When the sequence found does not end exactly at end, the last byte counts as one invalid byte,
  // which is not white space, so trimming stops there.
  if (start + sequence.length != end)
    return {std::nullopt, 1};
  return sequence;
}

bool is_white_space_sequence(const Utf8Sequence& sequence) {
  return sequence.code_point && is_white_space(*sequence.code_point);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Sequence sequence = decode_utf8(text, begin);
    if (!is_white_space_sequence(sequence))
      break;
    begin += sequence.length;
  }
  std::size_t end = text.size();
  // Stopping at begin keeps the two scans from overlapping: "\xC2\xA0 x \xE3\x80\x80" trims to
  // "x".
  while (end > begin) {
    const Utf8Sequence sequence = decode_last(text, end);
    if (!is_white_space_sequence(sequence))
      break;
    end -= sequence.length;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  // Empty text counts as blank, as does text of white space only.
  return trim_white_space(text).empty();
}

}  // namespace tulvo
