/*
 * On POSIX, TMPDIR names the temporary folder.
 */
#include <stdlib.h>

#include "testing/environment.h"

namespace tulvo::testing {

const char* temp_folder_variable() {
  return "TMPDIR";
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // The last argument 1 lets setenv replace an existing value.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace tulvo::testing
