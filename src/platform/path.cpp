/*
 * parent never cuts into the root that root_length finds, and join adds no separator after a bare
 * drive.
 */
#include "platform/path.h"

#include "platform/path_rules.h"

namespace tulvo::platform {

Path Path::join(std::string_view name) const {
  std::string joined = native_;
  const bool needs_separator =
      !joined.empty() && joined.back() != '\\' && joined.back() != '/' && !is_bare_drive(joined);
  if (needs_separator)
    joined.push_back(preferred_separator());
  joined.append(name);
  return Path(std::move(joined));
}

std::optional<Path> Path::parent() const {
  const std::string_view text = native_;
  const std::size_t root = root_length(text);
  std::size_t end = text.size();
  while (end > root && is_separator(text[end - 1]))
    --end;
  if (end == root)
    return std::nullopt;  // empty, or only a root
  // For "a/b//" with no root, end stops at 3, and cut walks back over "b" and then "/" to 1,
  // giving "a".
  std::size_t cut = end;
  while (cut > root && !is_separator(text[cut - 1]))
    --cut;
  while (cut > root && is_separator(text[cut - 1]))
    --cut;
  // A single relative name such as "a" gives an empty path.
  return Path(std::string(text.substr(0, cut)));
}

}  // namespace tulvo::platform
