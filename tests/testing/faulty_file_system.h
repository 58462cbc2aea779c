#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace tulvo::testing {

// What a file system is asked to do; a failure can be injected into each.
enum class FileOperation {
  kOpenForReading,
  kCreate,  // create_or_truncate
  kWrite,   // write_all on a file that create_or_truncate gave
  kFlush,   // flush_to_disk on such a file
  kRename,  // rename_replacing, by its target
  kCreateDirectory,
  kRemove,
};

// The real file system, with failures injected where a test says: a disk that is full, a file
// that cannot be deleted, a folder that refuses a new entry. It shows failure paths that the
// host cannot be made to show on every system and for every user (an administrator deletes
// what a read-only folder holds).
class FaultyFileSystem final : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(const platform::FileSystem& real = platform::system_file_system())
      : real_(real) {}

  // From now on, `operation` on exactly this path fails with `error`.
  void fail(FileOperation operation, const platform::Path& path, platform::OsError error);
  // Every injected failure is gone.
  void heal() { failures_.clear(); }

  // The operations asked for, with their paths, in order (reads of attributes left out).
  std::vector<std::pair<FileOperation, std::string>> log() const { return *log_; }

  bool is_regular_file(const platform::Path& path) const override {
    return real_.is_regular_file(path);
  }
  bool is_directory(const platform::Path& path) const override { return real_.is_directory(path); }
  platform::OsResult<platform::Path> canonical(const platform::Path& path) const override {
    return real_.canonical(path);
  }
  platform::Path temp_directory() const override { return real_.temp_directory(); }

  platform::OsResult<std::unique_ptr<platform::InputFile>> open_for_reading(
      const platform::Path& path) const override;
  platform::OsResult<std::unique_ptr<platform::OutputFile>> create_or_truncate(
      const platform::Path& path) const override;
  platform::OsResult<void> rename_replacing(const platform::Path& from,
                                            const platform::Path& to) const override;
  platform::OsResult<void> create_directory(const platform::Path& path) const override;
  platform::OsResult<void> remove_file(const platform::Path& path) const override;

 private:
  // The injected failure of the operation on the path, after noting the operation in the log.
  std::optional<platform::OsError> failure(FileOperation operation,
                                           const platform::Path& path) const;

  const platform::FileSystem& real_;
  std::map<std::pair<FileOperation, std::string>, platform::OsError> failures_;
  // Shared with the files it hands out, which note their writes and flushes too.
  std::shared_ptr<std::vector<std::pair<FileOperation, std::string>>> log_ =
      std::make_shared<std::vector<std::pair<FileOperation, std::string>>>();
};

}  // namespace tulvo::testing
