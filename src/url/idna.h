#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTS #46 step of host parsing, through ICU (see platform/unicode.h; on Windows the system's
// icu.dll, where there is one).
namespace tulvo::url::detail {

// UTS #46 ToASCII of a UTF-8 domain with the flags that web addresses use: CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off; CheckBidi and CheckJoiners on; nontransitional
// processing. None when the domain is not valid, or always on a Windows without ICU.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace tulvo::url::detail
