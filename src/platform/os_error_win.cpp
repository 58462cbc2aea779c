#include <windows.h>

#include <string>

#include "platform/handle_win.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

OsError OsError::from_code(int code) {
  LocalMemory<wchar_t> buffer;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is where the new buffer goes.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(buffer.out()), 0, nullptr);
  std::wstring description;
  if (length != 0 && buffer)
    description.assign(buffer.get(), length);
  // The system's texts end in a line break, sometimes after a space.
  while (!description.empty() && (description.back() == L'\r' || description.back() == L'\n' ||
                                  description.back() == L' ')) {
    description.pop_back();
  }
  std::string text = description.empty() ? "unknown error" : text_from_wide(description);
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
