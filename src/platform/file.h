#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "platform/path.h"

// Files and folders. Every operation reports the system's error; none throws.
namespace tulvo::platform {

// A file open for writing; closed when the object goes away.
class OutputFile {
 public:
  // Creates the file, or truncates it to length zero when it exists.
  static OsResult<OutputFile> create_or_truncate(const Path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all the bytes, in as many writes as the system takes; an interrupted write is
  // repeated, and a write that takes no byte fails with "failed to write whole buffer".
  OsResult<void> write_all(std::string_view data);

  // Flushes the file's data to the storage device.
  OsResult<void> flush_to_disk();

  // Closes the file now; the destructor does the same, dropping the error.
  OsResult<void> close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// A file open for reading; closed when the object goes away.
class InputFile {
 public:
  static OsResult<InputFile> open(const Path& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 at the end of the file. An interrupted read is
  // repeated.
  OsResult<std::size_t> read(std::span<char> buffer);
  // Moves the read position to `offset` bytes from the start.
  OsResult<void> seek(std::uint64_t offset);
  // The file's length in bytes.
  OsResult<std::uint64_t> size();

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// Renames `from` to `to`, replacing a file of that name in one step, and makes the rename
// durable before returning (the containing folder is flushed on POSIX; the rename is written
// through on Windows), so that a success cannot be undone by a power cut.
OsResult<void> rename_replacing(const Path& from, const Path& to);

// True when the path, after links are followed, names an existing regular file. A folder, a
// dangling link, a missing path and a path that cannot be examined all give false.
bool is_regular_file(const Path& path);

// True when the path, after links are followed, names an existing folder; any error is false.
bool is_directory(const Path& path);

// All bytes of the named file.
OsResult<std::string> read_whole_file(const Path& path);

// Creates the folder and every missing folder above it; an existing folder is success.
OsResult<void> create_directories(const Path& path);

// Deletes the named file (for a link, the link itself). A file marked read-only is deleted
// like any other.
OsResult<void> remove_file(const Path& path);

// The absolute path with every link and every "." and ".." resolved, each name spelt as
// stored on the disk; on Windows in the extended-length form that begins with "\\?\".
OsResult<Path> canonical(const Path& path);

// The system's temporary folder for the current user.
Path temp_directory();

}  // namespace tulvo::platform
