#pragma once

#include <optional>
#include <string>
#include <string_view>

// The Unicode operations that need the Unicode character data of ICU: full case mapping and
// UTS #46. On Linux ICU is linked in; on Windows the system's icu.dll (Windows 10 version 1903
// and later) is loaded at the first use, and where it is missing the operations fall back as
// each one says.
namespace tulvo::platform {

// True when ICU serves the operations below: always on Linux; on Windows when the system's
// icu.dll could be loaded with every function they call.
bool icu_available();

// The text in lower case by the Unicode default case conversion: full mappings (one character
// may become several, such as "İ" into "i" and U+0307) and the final-sigma rule, with the root
// locale (no language's special rules). Without ICU, the simple mappings of the system's
// invariant locale: one code unit for one, no final sigma. Unpaired surrogates stay as they
// are; the text comes back unchanged only when memory runs out.
std::u16string to_lower_full(std::u16string_view text);

// The same for valid UTF-8 text.
std::string to_lower_full(std::string_view utf8);

// UTS #46 ToASCII of a UTF-8 domain with the flags that web addresses use: CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off; CheckBidi and CheckJoiners on; nontransitional
// processing. None when the domain is not valid, and always none without ICU. (A caller that
// keeps ASCII domains away from it, lowering them itself, needs ICU for the others only.)
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace tulvo::platform
