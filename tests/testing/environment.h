#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tulvo::testing {

// Environment variables changed for the time of a test: each gets its earlier value back (or
// goes again) when the object goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);
  // Makes `folder` the system's temporary folder for this process (platform::temp_directory)
  // and the programs it starts.
  void set_temp_folder(const std::filesystem::path& folder);

 private:
  void save(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The variable that names the system's temporary folder: TMPDIR on POSIX, TMP on Windows.
const char* temp_folder_variable();

// Sets the variable, or removes it when there is no value (environment_posix.cpp,
// environment_win.cpp).
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

}  // namespace tulvo::testing
