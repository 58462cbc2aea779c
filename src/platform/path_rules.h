#pragma once

#include <string_view>

// The rules of path texts that differ by operating system; each system's file defines them.
namespace tulvo::platform {

// True when the text is a bare drive, such as "C:" (Windows only).
bool is_bare_drive(std::string_view path);

// The length of the path's prefix and root ("/" on POSIX; "C:\", "C:", "\" or a share on
// Windows), which no parent can remove.
std::size_t root_length(std::string_view path);

}  // namespace tulvo::platform
