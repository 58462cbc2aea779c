/*
 * Checks and splits bundle-relative names: backslashes become slashes, the name is cut at each
 * slash, and a name is refused when joining it to the game folder could lead outside that folder.
 */
#include "install/relative_path.h"

#include "base/text.h"

namespace tulvo::install {

std::string with_forward_slashes(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\')
      c = '/';
  }
  return slashed;
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  // Running while start <= size keeps the text after a final slash, so "a//b/" gives "a", "", "b",
  // "" and an empty name gives one empty component.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos)
      end = name.size();
    found.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::string_view without_trailing_dots_and_spaces(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' '))
    name.remove_suffix(1);
  return name;
}

Result<std::string> check_relative_path(std::string_view name) {
  std::string slashed = with_forward_slashes(name);
  // The message shows the name as given, before its backslashes were turned into slashes.
  const auto refuse = [&] { return fail(fill("Недопустимый путь в manifest: {}", {name})); };

  const bool is_ascii_letter = !slashed.empty() && ((slashed[0] >= 'A' && slashed[0] <= 'Z') ||
                                                    (slashed[0] >= 'a' && slashed[0] <= 'z'));
  if (is_ascii_letter && slashed.size() >= 2 && slashed[1] == ':')
    return refuse();  // a drive
  // With backslashes turned, "\\server\share" and "\Windows" both start with "/" and are refused
  // here.
  if (!slashed.empty() && slashed[0] == '/')
    return refuse();  // a root, a share, a device

  bool has_name = false;
  for (const std::string_view component : components(slashed)) {
    if (component == "..")
      return refuse();
    if (!component.empty() && component != ".")
      has_name = true;
  }
  if (!has_name)
    return refuse();
  return slashed;
}

}  // namespace tulvo::install
