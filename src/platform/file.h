#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "platform/path.h"

// Files and folders, as one interface that the real file system implements and a test may
// replace (to see a failure that the host cannot be made to show, or to stand for another
// system's paths). Every operation reports the system's error; none throws.
namespace tulvo::platform {

// A file open for reading; closed when the object goes away.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // Reads up to buffer.size() bytes; 0 at the end of the file. An interrupted read is
  // repeated.
  virtual OsResult<std::size_t> read(std::span<char> buffer) = 0;
  // Moves the read position to `offset` bytes from the start.
  virtual OsResult<void> seek(std::uint64_t offset) = 0;
  // The file's length in bytes.
  virtual OsResult<std::uint64_t> size() = 0;
};

// A file open for writing; closed when the object goes away.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all the bytes, in as many writes as the system takes; an interrupted write is
  // repeated, and a write that takes no byte fails with "failed to write whole buffer".
  virtual OsResult<void> write_all(std::string_view data) = 0;
  // Flushes the file's data to the storage device.
  virtual OsResult<void> flush_to_disk() = 0;
  // Closes the file now; going away does the same, dropping the error.
  virtual OsResult<void> close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Looking ---

  // True when the path, after links are followed, names an existing regular file. A folder, a
  // dangling link, a missing path and a path that cannot be examined all give false.
  virtual bool is_regular_file(const Path& path) const = 0;
  // True when the path, after links are followed, names an existing folder; any error is false.
  virtual bool is_directory(const Path& path) const = 0;
  // The absolute path with every link and every "." and ".." resolved, each name spelt as
  // stored on the disk; on Windows in the extended-length form that begins with "\\?\".
  virtual OsResult<Path> canonical(const Path& path) const = 0;
  // The system's temporary folder for the current user.
  virtual Path temp_directory() const = 0;

  // --- Reading ---

  virtual OsResult<std::unique_ptr<InputFile>> open_for_reading(const Path& path) const = 0;
  // All bytes of the named file.
  OsResult<std::string> read_whole_file(const Path& path) const;

  // --- Changing ---

  // Creates the file, or truncates it to length zero when it exists.
  virtual OsResult<std::unique_ptr<OutputFile>> create_or_truncate(const Path& path) const = 0;
  // Renames `from` to `to`, replacing a file of that name in one step, and makes the rename
  // durable before returning (the containing folder is flushed on POSIX; the rename is
  // written through on Windows), so that a success cannot be undone by a power cut.
  virtual OsResult<void> rename_replacing(const Path& from, const Path& to) const = 0;
  // Creates one folder, whose parent must exist.
  virtual OsResult<void> create_directory(const Path& path) const = 0;
  // Creates the folder and every missing folder above it; an existing folder is success.
  OsResult<void> create_directories(const Path& path) const;
  // Deletes the named file (for a link, the link itself). A file marked read-only is deleted
  // like any other.
  virtual OsResult<void> remove_file(const Path& path) const = 0;
};

// The system's own files and folders.
const FileSystem& system_file_system();

}  // namespace tulvo::platform
