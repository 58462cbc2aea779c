#pragma once

#include <string>
#include <string_view>

namespace tulvo::game {

// The text in lower case by the Unicode default case conversion: full mappings (one character
// may become several) and the final-sigma rule, with no language's special rules. The text
// must be valid UTF-8. ICU does it (on Windows the system's icu.dll; on a Windows without it,
// the system's simple mappings stand in: see platform/unicode.h).
std::string to_lower_full(std::string_view utf8);

}  // namespace tulvo::game
