#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// Bundle-relative names: names of files below the game folder, taken from the bundle or the
// state file, with "/" as their separator.
namespace tulvo::install {

// The name with every "\" turned into "/", nothing else changed.
std::string with_forward_slashes(std::string_view name);

// The texts between the "/" of a name, in order, the empty ones (of a doubled "/", or of one at
// either end) included.
std::vector<std::string_view> components(std::string_view name);

// A file name as Windows reads it: without the dots and spaces at its end.
std::string_view without_trailing_dots_and_spaces(std::string_view name);

// Accepts a name taken from the bundle or the state file that may be joined to the game
// folder, and gives it in "/" form (with_forward_slashes). Refuses a drive, a root, a ".."
// component and a name with no component other than "." with
// "Недопустимый путь в manifest: {}".
Result<std::string> check_relative_path(std::string_view name);

}  // namespace tulvo::install
