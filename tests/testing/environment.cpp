/*
 * ScopedEnvironment records each variable's value before every change it makes, then replays those
 * records when destroyed, so each variable ends as it was before the object touched it.
 */
#include "testing/environment.h"

#include <cstdlib>
#include <ranges>

namespace tulvo::testing {

ScopedEnvironment::~ScopedEnvironment() {
  // Latest first, so that a variable changed twice ends with its first value.
  for (const auto& [name, value] : std::views::reverse(saved_))
    set_environment_variable(name, value);
}

void ScopedEnvironment::save(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable that was absent is recorded as nullopt, so restoring removes it instead of setting
  // it empty.
  saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  save(name);
  set_environment_variable(name, value);
}

void ScopedEnvironment::unset(const std::string& name) {
  save(name);
  set_environment_variable(name, std::nullopt);
}

void ScopedEnvironment::set_temp_folder(const std::filesystem::path& folder) {
  set(temp_folder_variable(), folder.string());
}

}  // namespace tulvo::testing
