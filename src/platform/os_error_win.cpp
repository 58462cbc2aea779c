#include <windows.h>

#include <string>

#include "base/text.h"
#include "platform/handle_win.h"
#include "platform/os_error.h"

namespace tulvo::platform {

OsError OsError::from_code(int code) {
  LocalMemory<wchar_t> buffer;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is where the new buffer goes.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(buffer.out()), 0, nullptr);
  // The description is converted here with base/text.h, not with wide_win.h, which itself
  // reports its failures as OsError. wchar_t holds UTF-16 code units on Windows.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  std::u16string description;
  if (length != 0 && buffer)
    description.assign(reinterpret_cast<const char16_t*>(buffer.get()), length);
  // The system's texts end in a line break, sometimes after a space.
  while (!description.empty() && (description.back() == u'\r' || description.back() == u'\n' ||
                                  description.back() == u' ')) {
    description.pop_back();
  }
  std::string text = description.empty() ? "unknown error" : utf16_to_utf8_lossy(description);
  text += " (os error " + std::to_string(code) + ")";
  return OsError(code, std::move(text));
}

OsError OsError::last() {
  return from_code(static_cast<int>(GetLastError()));
}

bool OsError::is_access_denied() const {
  return code_ == ERROR_ACCESS_DENIED;
}

bool OsError::is_not_found() const {
  return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND;
}

bool OsError::is_name_too_long() const {
  return code_ == ERROR_FILENAME_EXCED_RANGE;
}

}  // namespace tulvo::platform
