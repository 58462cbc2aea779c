#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace tulvo::testing {

// What a file system is asked to do; a failure can be injected into each.
enum class FileOperation {
  kOpenForReading,
  kCreate,    // create_new (and replace_with_new)
  kWrite,     // write_all on a file that create_new or open_locked gave
  kFlush,     // flush_to_disk on such a file
  kTruncate,  // truncate on a file that open_locked gave
  kRename,    // rename (and rename_replacing), by its target
  kFlushFolder,
  kCreateDirectory,
  kRemove,      // remove_file, and remove on a file that open_locked gave
  kOpenLocked,  // open_locked, failing at its step kOpen
  kLockFolder,  // try_lock_folder
};

// The real file system, with failures injected where a test says: a disk that is full, a file
// that cannot be deleted, a folder that refuses a new entry, a folder that another process
// holds. It shows failure paths that the host cannot be made to show on every system and for
// every user (an administrator deletes what a read-only folder holds). Safe to use from several
// threads once the failures are set.
class FaultyFileSystem final : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(const platform::FileSystem& real = platform::system_file_system())
      : real_(real) {}

  // From now on, `operation` on exactly this path fails with `error`.
  void fail(FileOperation operation, const platform::Path& path, platform::OsError error);
  // From now on, another process holds this folder: try_lock_folder finds it held.
  void hold(const platform::Path& folder) { held_.insert(folder.native()); }
  // Every injected failure and hold is gone.
  void heal() {
    failures_.clear();
    held_.clear();
  }

  // The operations asked for, with their paths, in order (reads of attributes left out).
  std::vector<std::pair<FileOperation, std::string>> log() const;

  platform::OsResult<platform::FileKind> kind(const platform::Path& path) const override {
    return real_.kind(path);
  }
  platform::OsResult<platform::Path> canonical(const platform::Path& path) const override {
    return real_.canonical(path);
  }
  platform::Path temp_directory() const override { return real_.temp_directory(); }
  platform::OsResult<platform::FileIdentity> identity(const platform::Path& path) const override {
    return real_.identity(path);
  }

  platform::OsResult<std::unique_ptr<platform::InputFile>> open_for_reading(
      const platform::Path& path) const override;
  platform::OsResult<std::unique_ptr<platform::OutputFile>> create_new(
      const platform::Path& path) const override;
  platform::OsResult<void> rename(const platform::Path& from,
                                  const platform::Path& to) const override;
  platform::OsResult<void> flush_folder(const platform::Path& folder) const override;
  platform::OsResult<void> create_directory(const platform::Path& path) const override;
  platform::OsResult<void> remove_file(const platform::Path& path) const override;
  Expected<std::unique_ptr<platform::LockedFile>, platform::LockedFileError> open_locked(
      const platform::Path& path) const override;
  platform::OsResult<std::unique_ptr<platform::FolderLock>> try_lock_folder(
      const platform::Path& folder) const override;

  // The record of what was asked, shared with the files handed out, which note their own
  // operations in it, from any thread.
  struct Log {
    void note(FileOperation operation, std::string path);
    mutable std::mutex mutex;
    std::vector<std::pair<FileOperation, std::string>> entries;
  };

 private:
  // The injected failure of the operation on the path, after noting the operation in the log.
  std::optional<platform::OsError> failure(FileOperation operation,
                                           const platform::Path& path) const;
  // The injected failure of the operation on the path, without noting anything.
  std::optional<platform::OsError> injected(FileOperation operation,
                                            const platform::Path& path) const;

  const platform::FileSystem& real_;
  std::map<std::pair<FileOperation, std::string>, platform::OsError> failures_;
  std::set<std::string> held_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

}  // namespace tulvo::testing
