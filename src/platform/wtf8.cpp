/*
 * Thin wrappers that pass the WTF-8 form to the shared UTF-8 conversions of base/text, one for
 * each direction plus the lossy cleanup.
 */
#include "platform/wtf8.h"

#include "base/text.h"

namespace tulvo::platform {

std::string utf16_to_wtf8(std::u16string_view units) {
  return utf16_to_utf8(units, Utf8Form::kWtf8);
}

std::u16string wtf8_to_utf16(std::string_view bytes) {
  return utf8_to_utf16(bytes, Utf8Form::kWtf8);
}

std::string wtf8_to_utf8_lossy(std::string_view bytes) {
  return lossy_utf8(bytes, Utf8Form::kWtf8);
}

}  // namespace tulvo::platform
