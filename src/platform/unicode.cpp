/*
 * Lower-cases UTF-8 text by converting it to UTF-16, using the UTF-16 overload, then converting
 * back lossily.
 */
#include "platform/unicode.h"

#include "base/text.h"

namespace tulvo::platform {

std::string to_lower_full(std::string_view utf8) {
  return utf16_to_utf8_lossy(to_lower_full(std::u16string_view(utf8_to_utf16(utf8))));
}

}  // namespace tulvo::platform
