#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/expected.h"

namespace tulvo::platform {

// An error reported by the operating system, or by our own I/O code in its place. Its text is
// the system's description followed by " (os error N)"; an error of our own has a text only.
class OsError {
 public:
  // The error of the system's error code (errno on POSIX, GetLastError on Windows).
  static OsError from_code(int code);
  // The error of the calling thread's last failed system call.
  static OsError last();
  // An error with a fixed text and no system code, such as "failed to write whole buffer".
  static OsError other(std::string text) { return OsError(0, std::move(text)); }

  int code() const { return code_; }
  const std::string& text() const { return text_; }

  // The error that denies access (EACCES/EPERM, ERROR_ACCESS_DENIED).
  bool is_access_denied() const;
  // The error of a missing file or folder (ENOENT, ERROR_FILE_NOT_FOUND/PATH_NOT_FOUND).
  bool is_not_found() const;
  // The error of a name or path too long for the system (ENAMETOOLONG,
  // ERROR_FILENAME_EXCED_RANGE).
  bool is_name_too_long() const;

 private:
  OsError(int code, std::string text) : code_(code), text_(std::move(text)) {}

  int code_ = 0;
  std::string text_;
};

// The outcome of every operation of the platform layer; it cannot be dropped unseen.
template <class T>
using OsResult = Expected<T, OsError>;

}  // namespace tulvo::platform
