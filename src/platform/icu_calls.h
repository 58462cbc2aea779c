#pragma once

#include <unicode/uidna.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <optional>
#include <string>
#include <string_view>

// The calls into ICU's C interface that both implementations of platform/unicode.h make: on
// Linux with ICU's functions linked in, on Windows with those of the system's icu.dll, found at
// run time. Only the C interface: icu.dll exports no C++.
namespace tulvo::platform::icu {

// The ICU functions the operations call.
struct Functions {
  decltype(&::u_strToLower) str_to_lower = nullptr;
  decltype(&::uidna_openUTS46) open_uts46 = nullptr;
  decltype(&::uidna_nameToASCII_UTF8) name_to_ascii_utf8 = nullptr;
};

// A UTS #46 converter with the flags of web addresses, or null when ICU cannot make one. It is
// immutable once made and ICU's functions take it as const, so one serves every thread; it is
// meant to be made once and kept for the life of the process.
const UIDNA* open_web_uts46(const Functions& f);

// u_strToLower with the root locale; none when ICU fails (only when memory runs out).
std::optional<std::u16string> to_lower(const Functions& f, std::u16string_view text);

// uidna_nameToASCII_UTF8 with the errors that web addresses leave out ignored; none when the
// domain is not valid.
std::optional<std::string> to_ascii(const Functions& f, const UIDNA* idna, std::string_view domain);

}  // namespace tulvo::platform::icu
