#include <stdlib.h>

#include "testing/environment.h"

namespace tulvo::testing {

// GetTempPathW looks at TMP first.
const char* temp_folder_variable() {
  return "TMP";
}

// The C runtime's copy and the process's own environment block (which GetTempPathW and
// CreateProcessW read) both change; an empty value removes the variable.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace tulvo::testing
