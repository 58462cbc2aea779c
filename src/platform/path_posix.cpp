/*
 * Path rules for POSIX: only '/' separates, no text is a bare drive, and a leading '/' is the
 * root.
 */
#include "base/text.h"
#include "platform/path.h"
#include "platform/path_rules.h"

namespace tulvo::platform {

char preferred_separator() {
  return '/';
}

bool is_separator(char c) {
  return c == '/';
}

bool is_bare_drive(std::string_view) {
  return false;
}

std::size_t root_length(std::string_view path) {
  // "/usr" gives 1; "usr" and "" give 0.
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::string Path::lossy_text() const {
  return lossy_utf8(native_);
}

}  // namespace tulvo::platform
