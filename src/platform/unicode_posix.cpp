/*
 * Serves the Unicode operations from the ICU linked into the program, so ICU is reported available
 * without any lookup.
 */
#include "platform/icu_calls.h"
#include "platform/unicode.h"

namespace tulvo::platform {

namespace {

// ICU is linked in.
constexpr icu::Functions kIcu{&::u_strToLower, &::uidna_openUTS46, &::uidna_nameToASCII_UTF8};

}  // namespace

bool icu_available() {
  return true;
}

std::u16string to_lower_full(std::u16string_view text) {
  auto lower = icu::to_lower(kIcu, text);
  // When icu::to_lower gives none, the input comes back unchanged rather than empty.
  return lower ? std::move(*lower) : std::u16string(text);
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // The UTS #46 converter is opened once, on the first call, and kept for the life of the process.
  static const UIDNA* const idna = icu::open_web_uts46(kIcu);
  return icu::to_ascii(kIcu, idna, domain);
}

}  // namespace tulvo::platform
