#include "platform/path.h"
#include "platform/path_rules.h"
#include "platform/wtf8.h"

namespace tulvo::platform {

namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool has_drive(std::string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

// The end of the component that starts at `from`, past its separator when one follows.
std::size_t past_component(std::string_view path, std::size_t from) {
  std::size_t i = from;
  while (i < path.size() && !is_separator(path[i]))
    ++i;
  return i < path.size() ? i + 1 : i;
}

}  // namespace

char preferred_separator() {
  return '\\';
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_bare_drive(std::string_view path) {
  return path.size() == 2 && has_drive(path);
}

// The prefixes that no parent can remove:
//   \\?\C:\ and \\.\C:\      device and extended-length forms of a drive
//   \\?\UNC\server\share\    extended-length share
//   \\?\Volume{...}\         any other device form: its first component
//   \\server\share\          a network share
//   C:\  C:                  a drive with or without its root
//   \                        the root of the current drive
std::size_t root_length(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
      const std::string_view rest = path.substr(4);
      if (has_drive(rest))
        return 4 + (rest.size() >= 3 && is_separator(rest[2]) ? 3 : 2);
      if (rest.size() >= 3 && (rest[0] == 'U' || rest[0] == 'u') &&
          (rest[1] == 'N' || rest[1] == 'n') && (rest[2] == 'C' || rest[2] == 'c') &&
          (rest.size() == 3 || is_separator(rest[3]))) {
        const std::size_t server_start = rest.size() == 3 ? path.size() : 8;
        return past_component(path, past_component(path, server_start));
      }
      return past_component(path, 4);
    }
    return past_component(path, past_component(path, 2));
  }
  if (has_drive(path))
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (!path.empty() && is_separator(path[0]))
    return 1;
  return 0;
}

std::string Path::lossy_text() const {
  return wtf8_to_utf8_lossy(native_);
}

}  // namespace tulvo::platform
