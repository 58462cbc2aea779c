/*
 * Builds the temporary bundle's path and tells whether a bundle-relative name would collide with
 * the installer's own files, comparing names the way Windows does.
 */
#include "install/installer_names.h"

#include <string>

#include "base/text.h"
#include "base/version.h"
#include "install/relative_path.h"

namespace tulvo::install {

platform::Path temp_bundle_path(const platform::FileSystem& files) {
  return files.temp_directory().join(std::string("tirnel-tulvo-") + APP_VERSION + ".zip");
}

namespace {

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equal_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// Empty and "." components are skipped and do not count as the first, so "./.tirnel-tulvo.json" is
// the state file while "x/.tirnel-tulvo.json" is not; "a/b.tirnel-tmp." matches once its trailing
// dot is dropped.
bool is_installer_name(std::string_view relative) {
  bool first = true;
  for (const std::string_view component : components(relative)) {
    if (component.empty() || component == ".")
      continue;
    const std::string_view name = without_trailing_dots_and_spaces(component);
    if (first && equal_ignoring_ascii_case(name, kStateFileName))
      return true;
    if (ends_with_ignoring_ascii_case(name, kTemporaryExtension))
      return true;
    first = false;
  }
  return false;
}

}  // namespace tulvo::install
