/*
 * Makes a link with the POSIX calls, symlink for a symbolic link and link for a hard link, each
 * taking the target first and the new name second.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/links.h"

namespace tulvo::testing {

std::optional<std::string> make_link(LinkKind kind, const std::filesystem::path& target,
                                     const std::filesystem::path& link) {
  const int made = kind == LinkKind::kSymbolic ? ::symlink(target.c_str(), link.c_str())
                                               : ::link(target.c_str(), link.c_str());
  // Either call returns 0 on success and -1 otherwise, with errno set.
  if (made != 0)
    return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace tulvo::testing
