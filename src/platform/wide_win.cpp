#include "platform/wide_win.h"

#include <windows.h>

#include "base/text.h"
#include "platform/wtf8.h"

namespace tulvo::platform {

namespace {

std::u16string_view as_utf16(std::wstring_view units) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return {reinterpret_cast<const char16_t*>(units.data()), units.size()};
}

}  // namespace

std::wstring to_wide(std::string_view wtf8) {
  const std::u16string units = wtf8_to_utf16(wtf8);
  return std::wstring(units.begin(), units.end());
}

OsResult<std::wstring> system_path(const Path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(OsError::from_code(ERROR_INVALID_NAME));
  }
  std::wstring wide = to_wide(path.native());
  // The system reads a path with the extended prefix without normalising it, so "/" is no
  // separator there; joined names come in "/" form, and no file name holds a "/".
  if (wide.starts_with(L"\\\\?\\")) {
    for (wchar_t& unit : wide) {
      if (unit == L'/')
        unit = L'\\';
    }
  }
  return wide;
}

Path path_from_wide(std::wstring_view units) {
  return Path::from_native(utf16_to_wtf8(as_utf16(units)));
}

std::string text_from_wide(std::wstring_view units) {
  return utf16_to_utf8_lossy(as_utf16(units));
}

}  // namespace tulvo::platform
