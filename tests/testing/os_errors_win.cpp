/*
 * Gives the Windows wording of each error from its Win32 error code, which tells a missing file
 * from a missing folder.
 */
#include <windows.h>

#include "platform/os_error.h"
#include "testing/os_errors.h"

namespace tulvo::testing::os_errors {

std::string missing_file() {
  return platform::OsError::from_code(ERROR_FILE_NOT_FOUND).text();
}
std::string missing_folder() {
  return platform::OsError::from_code(ERROR_PATH_NOT_FOUND).text();
}
// Windows reports a folder in the way of a write or a rename as access denied.
std::string folder_in_the_way() {
  return platform::OsError::from_code(ERROR_ACCESS_DENIED).text();
}
std::string file_in_the_way() {
  return platform::OsError::from_code(ERROR_ALREADY_EXISTS).text();
}

}  // namespace tulvo::testing::os_errors
