#pragma once

#include <string>
#include <string_view>

// WTF-8: UTF-8 that may also hold the code points of unpaired surrogates, so that every
// UTF-16 text of Windows, well-formed or not, has a byte form that converts back unchanged.
// Windows paths are kept in this form (see Path). Pure code, built on every system.
namespace tulvo::platform {

// UTF-16 code units to WTF-8: a surrogate pair becomes its code point, an unpaired surrogate
// its own three-byte form.
std::string utf16_to_wtf8(std::u16string_view units);

// WTF-8 to UTF-16 code units; each surrogate code point becomes its code unit. Bytes that are
// not WTF-8 become U+FFFD, one for each maximal invalid subsequence.
std::u16string wtf8_to_utf16(std::string_view bytes);

// WTF-8 as UTF-8 text: each surrogate code point becomes one U+FFFD, and so does each maximal
// invalid subsequence.
std::string wtf8_to_utf8_lossy(std::string_view bytes);

}  // namespace tulvo::platform
