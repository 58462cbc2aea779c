#pragma once

#include <windows.h>

#include <string>

namespace tulvo::testing {

// The full path of the running test program, for finding programs built beside it.
inline std::wstring own_program_path() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length < self.size()) {
      self.resize(length);
      return self;
    }
    self.resize(self.size() * 2);
  }
}

}  // namespace tulvo::testing
