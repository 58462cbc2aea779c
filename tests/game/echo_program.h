#pragma once

// The stand-in program of the tests that start real programs (tests/game/argv_echo.cpp):
// placing copies of it under any name and reading back what each copy received.
// Only test targets given TULVO_ARGV_ECHO by tests/game/CMakeLists.txt include this.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/processes.h"

namespace tulvo::testing {

// Copies the stand-in program to `target`, executable.
inline void place_echo_program(const std::filesystem::path& target) {
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(TULVO_ARGV_ECHO, target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
}

// Makes the copy at `program` stay running once started, until it is killed or the file goes.
inline void make_echo_stay(const std::filesystem::path& program) {
  std::ofstream(program.string() + ".stay") << "stay";
}

// Lets every staying copy under `folder` end, as a test's clean-up of what it left running.
inline void release_staying_copies(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".stay")
      std::filesystem::remove(entry.path(), ignored);
  }
}

// The ids of the system's processes named exactly `name`.
inline std::vector<std::uint32_t> process_ids_named(std::string_view name) {
  std::vector<std::uint32_t> ids;
  for (const platform::ProcessEntry& process : platform::system_processes().snapshot()) {
    if (process.name == name)
      ids.push_back(process.id);
  }
  return ids;
}

// Waits until no process named `name` runs, at most `timeout`; false when one still does. A
// copy that has written its files may still be on its way out (a sanitizer's checks at exit
// take a while).
inline bool wait_until_none_named(std::string_view name,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!process_ids_named(name).empty()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Makes the copy at `program` exit with `code`.
inline void make_echo_exit_with(const std::filesystem::path& program, int code) {
  std::ofstream(program.string() + ".status") << code;
}

// The whole content of a file once it exists, waiting for it at most `timeout`.
inline std::optional<std::string> wait_for_file(
    const std::filesystem::path& file,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The arguments that the copy at `program` received, once it has written them.
inline std::optional<std::vector<std::string>> echoed_arguments(
    const std::filesystem::path& program) {
  const auto text = wait_for_file(program.string() + ".args");
  if (!text)
    return std::nullopt;
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(text->substr(start, end - start));
  }
  return args;
}

// Arguments that a shell would take apart or act on; a program start must hand each over as
// one unchanged item.
inline std::vector<std::string> awkward_arguments() {
  return {"two words", "\"quoted\"", "it's",          "a&b", "x;y",    "$(touch pwned)", "`id`",
          "",          " ",          "back\\slash\\", "*",   "Игра 🎮", "--flag=1",       "|more"};
}

}  // namespace tulvo::testing
