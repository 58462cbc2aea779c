#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace tulvo::testing {

// A new, empty folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& fs() const { return path_; }
  platform::Path path() const { return platform::Path::from_native(path_.string()); }
  // The folder's path text joined with a relative name by the system's rule.
  platform::Path path(std::string_view name) const { return path().join(name); }

  // Writes a file below the folder, creating its parents.
  void write(std::string_view relative, std::string_view contents) const;
  // Reads a file below the folder; fails the test when it cannot be read.
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// The folder of the shared conformance test data, or empty when it is absent.
std::filesystem::path shared_testdata_dir();

}  // namespace tulvo::testing
