#include "game/case_mapping.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "base/text.h"

namespace tulvo::game {

// The standard library maps single characters only; ICU has the full mapping.
std::string to_lower_full(std::string_view utf8) {
  const std::u16string text = utf8_to_utf16(utf8);
  std::u16string lower(text.size() + text.size() / 2 + 4, u'\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is the root locale: no language's special rules.
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status))
      return std::string(utf8);  // only when memory runs out
    lower.resize(static_cast<std::size_t>(length));
    return utf16_to_utf8_lossy(lower);
  }
}

}  // namespace tulvo::game
