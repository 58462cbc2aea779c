#include "game/case_mapping.h"

#include "platform/unicode.h"

namespace tulvo::game {

// The standard library maps single characters only; ICU has the full mapping.
std::string to_lower_full(std::string_view utf8) {
  return platform::to_lower_full(utf8);
}

}  // namespace tulvo::game
