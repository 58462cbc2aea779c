#pragma once

#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "platform/path.h"

// The edge between the core's UTF-8 (WTF-8 for paths) and the UTF-16 of the Win32 API.
namespace tulvo::platform {

// A text or a path's bytes as UTF-16 for the system; bytes that are not WTF-8 become U+FFFD.
std::wstring to_wide(std::string_view wtf8);

// A path as the system's NUL-terminated UTF-16 name. A path that holds a NUL character
// would name another file once cut there, so it fails with ERROR_INVALID_NAME.
OsResult<std::wstring> system_path(const Path& path);

// A name the system gave, as a path that converts back unchanged.
Path path_from_wide(std::wstring_view units);

// A text the system gave, as UTF-8; unpaired surrogates become U+FFFD.
std::string text_from_wide(std::wstring_view units);

}  // namespace tulvo::platform
