#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/wide_win.h"
#include "testing/own_program_win.h"

// The Windows tests' child program (test_child_win.cpp), built beside the test executables.
namespace tulvo::testing {

inline platform::Path test_child_program() {
  std::wstring self = own_program_path();
  self.resize(self.find_last_of(L"\\/") + 1);
  return platform::path_from_wide(self).join("tulvo_test_child.exe");
}

// Waits until the file exists (the child writes it last), at most ten seconds.
inline bool wait_for_file(const platform::Path& path) {
  for (int i = 0; i < 200; ++i) {
    if (platform::system_file_system().is_regular_file(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The arguments that the child's "echo" wrote, each ended by a NUL.
inline std::vector<std::string> split_at_nul(const std::string& data) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\0') {
      parts.push_back(data.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace tulvo::testing
