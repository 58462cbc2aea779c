#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Text helpers shared by every module. Text is UTF-8 in std::string throughout the core.
namespace tulvo {

// Fills the "{}" places of a message pattern with the arguments, in order. Places without an
// argument stay as they are; surplus arguments are ignored. The program's messages are fixed
// texts with such places, so this is all the formatting they need.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// True when the bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD (the
// replacement rule of the WHATWG Encoding Standard).
std::string lossy_utf8(std::string_view bytes);

// UTF-16 code units to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// Valid UTF-8 to UTF-16.
std::u16string utf8_to_utf16(std::string_view utf8);

// Appends the UTF-8 form of a code point (surrogates included, as WTF-8 does).
void append_utf8(std::string& out, char32_t code_point);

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
