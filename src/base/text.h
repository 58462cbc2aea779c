#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Text helpers shared by every module. Text is UTF-8 in std::string throughout the core.
namespace tulvo {

// Fills the "{}" places of a message pattern with the arguments, in order. Places without an
// argument stay as they are; surplus arguments are ignored. The program's messages are fixed
// texts with such places, so this is all the formatting they need.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// Which byte sequences count as characters: UTF-8 proper, or WTF-8, which also admits the
// three-byte forms of the surrogates U+D800 to U+DFFF so that every UTF-16 text, well-formed or
// not, has a byte form that converts back unchanged (Windows keeps its paths so).
enum class Utf8Form { kUtf8, kWtf8 };

// One sequence read from UTF-8 (or WTF-8) bytes.
struct Utf8Sequence {
  // The code point, or none when the bytes there are no sequence of the form.
  std::optional<char32_t> code_point;
  // Its length in bytes; for bytes that are no sequence, the length of the maximal invalid
  // subpart, which stands for one U+FFFD (the replacement rule of the WHATWG Encoding
  // Standard). Never zero.
  std::size_t length = 1;
};

// Decodes the sequence that begins at `pos`, which must lie inside `bytes`.
Utf8Sequence decode_utf8(std::string_view bytes, std::size_t pos, Utf8Form form = Utf8Form::kUtf8);

// True when the bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD (the
// replacement rule of the WHATWG Encoding Standard). Read as WTF-8, each surrogate becomes one
// U+FFFD as well.
std::string lossy_utf8(std::string_view bytes, Utf8Form form = Utf8Form::kUtf8);

// UTF-16 code units to UTF-8, each unpaired surrogate replaced by U+FFFD; or, for WTF-8, each
// unpaired surrogate written as its own three-byte form.
std::string utf16_to_utf8(std::u16string_view units, Utf8Form form);

// UTF-16 code units to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-8 (or WTF-8, whose surrogates become their own code units) to UTF-16; bytes that are no
// sequence of the form become one U+FFFD for each maximal invalid subpart.
std::u16string utf8_to_utf16(std::string_view bytes, Utf8Form form = Utf8Form::kUtf8);

// Appends the UTF-8 form of a code point (surrogates included, as WTF-8 does).
void append_utf8(std::string& out, char32_t code_point);

// The value of an ASCII hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
int hex_digit_value(char c);

// The ASCII letters A to Z mapped to a to z; every other byte unchanged.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);

// Same length, and equal byte for byte once A to Z are taken as a to z on both sides.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at both ends. Invalid UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view text);

// Empty, or only White_Space characters.
bool is_blank(std::string_view text);

}  // namespace tulvo
