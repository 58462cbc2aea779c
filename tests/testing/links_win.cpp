/*
 * Makes a link with the Windows calls. A symbolic link is asked for without privilege, and
 * afterwards the link is checked to be a reparse point, so a link that was never made is not
 * reported as made.
 */
#include <windows.h>

#include "testing/links.h"

namespace tulvo::testing {

std::optional<std::string> make_link(LinkKind kind, const std::filesystem::path& target,
                                     const std::filesystem::path& link) {
  const auto failed = [](const char* what) {
    // GetLastError is read while the text is built, right after the failing call, so the code
    // given is that call's.
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
  };
  if (kind == LinkKind::kHard) {
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
    // function's parameters.
    if (!CreateHardLinkW(link.c_str(), target.c_str(), nullptr))
      return failed("CreateHardLinkW");
    return std::nullopt;
  }
  // Windows asks for developer mode or an administrator to make symbolic links.
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
      (std::filesystem::is_directory(link.parent_path() / target) ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                                                  : 0);
  // The folder flag comes from resolving the target from the link's folder; an absolute target
  // replaces that folder in the join.
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
    return failed("CreateSymbolicLinkW");
  // Some emulations report success and make none.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  // A missing name gives INVALID_FILE_ATTRIBUTES, and a file without the reparse-point bit is no
  // link.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "CreateSymbolicLinkW made no link";
  return std::nullopt;
}

}  // namespace tulvo::testing
