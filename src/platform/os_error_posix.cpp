#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os_error.h"

namespace tulvo::platform {

OsError OsError::from_code(int code) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  return OsError(code, std::string(description) + " (os error " + std::to_string(code) + ")");
}

OsError OsError::last() {
  return from_code(errno);
}

bool OsError::is_access_denied() const {
  return code_ == EACCES || code_ == EPERM;
}

bool OsError::is_not_found() const {
  return code_ == ENOENT;
}

bool OsError::is_name_too_long() const {
  return code_ == ENAMETOOLONG;
}

}  // namespace tulvo::platform
