/*
 * Gives the POSIX wording of each error by building an OsError from its errno code and taking its
 * text.
 */
#include <cerrno>

#include "platform/os_error.h"
#include "testing/os_errors.h"

namespace tulvo::testing::os_errors {

std::string missing_file() {
  return platform::OsError::from_code(ENOENT).text();
}
// POSIX has no separate code for a missing folder.
std::string missing_folder() {
  return platform::OsError::from_code(ENOENT).text();
}
std::string folder_in_the_way() {
  return platform::OsError::from_code(EISDIR).text();
}
std::string file_in_the_way() {
  return platform::OsError::from_code(EEXIST).text();
}

}  // namespace tulvo::testing::os_errors
