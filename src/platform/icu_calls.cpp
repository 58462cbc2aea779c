/*
 * Runs ICU's lowercasing and UTS #46 conversion through whichever functions the Functions table
 * holds. Both conversions guess an output size; when ICU answers U_BUFFER_OVERFLOW_ERROR, they
 * size the buffer to the length ICU returned and call again with a fresh status. to_ascii needs
 * the converter from open_web_uts46 and fails on a null one.
 */
#include "platform/icu_calls.h"

#include <cstdint>

namespace tulvo::platform::icu {

namespace {

// Errors that the flags of web addresses leave out: hyphen positions (CheckHyphens off) and
// label and name lengths (VerifyDnsLength off). ICU reports them whatever its options say.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

}  // namespace

const UIDNA* open_web_uts46(const Functions& f) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = f.open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                 UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                             &status);
  return U_SUCCESS(status) ? idna : nullptr;
}

std::optional<std::u16string> to_lower(const Functions& f, std::u16string_view text) {
  // ICU takes lengths as int32_t, so a longer text cannot be passed to it.
  if (text.size() > INT32_MAX)
    return std::nullopt;
  // Lowercasing can lengthen a text, so the first guess is half again plus four: 10 units give 19.
  std::u16string lower(text.size() + text.size() / 2 + 4, u'\0');
  for (;;) {
    // Reset on every pass, because an ICU call given a failed status does nothing.
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is the root locale: no language's special rules.
    const std::int32_t length = f.str_to_lower(reinterpret_cast<UChar*>(lower.data()),
                                               static_cast<std::int32_t>(lower.size()),
                                               reinterpret_cast<const UChar*>(text.data()),
                                               static_cast<std::int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status))
      return std::nullopt;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
  }
}

std::optional<std::string> to_ascii(const Functions& f, const UIDNA* idna,
                                    std::string_view domain) {
  if (idna == nullptr || domain.size() > INT32_MAX) {
    return std::nullopt;
  }
  // This leaves room for the "xn--" prefixes that conversion adds to labels.
  std::string out(domain.size() + 64, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        f.name_to_ascii_utf8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                             out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // A domain that ICU converts but flags with any error outside kIgnoredErrors, such as a bidi
    // error, is rejected.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

}  // namespace tulvo::platform::icu
