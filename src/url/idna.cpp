/*
 * Forwards the UTS #46 ToASCII step of host parsing to the platform layer.
 */
#include "url/idna.h"

#include "platform/unicode.h"

namespace tulvo::url::detail {

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  return platform::uts46_to_ascii(domain);
}

}  // namespace tulvo::url::detail
