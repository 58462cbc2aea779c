#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.h"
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
  // Asks the system to start writing the data written so far to the storage device, without
  // waiting for it, so that a later flush_to_disk has less left to wait for. Only a hint: where
  // the system has no such request it does nothing, and it reports no error.
  virtual void start_write_back() {}
  // Flushes the file's data to the storage device, with what is needed to read it back (its
  // length), not necessarily its times.
  virtual OsResult<void> flush_to_disk() = 0;
  // Closes the file now; going away does the same, dropping the error.
  virtual OsResult<void> close() = 0;
};

// A file open for reading and writing under an exclusive lock that keeps every other process's
// lock of it out until the object goes away (the system drops it if the process dies). Reads
// and writes share one position.
class LockedFile : public InputFile {
 public:
  // Writes all the bytes at the position, as OutputFile::write_all does.
  virtual OsResult<void> write_all(std::string_view data) = 0;
  // Cuts the file to length zero and moves the position to its start.
  virtual OsResult<void> truncate() = 0;
  // Deletes the file's name while the lock is still held; the file stays readable through
  // this object until it goes away.
  virtual OsResult<void> remove() = 0;
};

// A hold on a folder that keeps every other hold of the same folder out, in this process and in
// others, until the object goes away; the system drops it if the process dies.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// What a path names once links are followed.
enum class FileKind {
  kMissing,  // nothing: no such name, a missing folder on the way, a dangling link
  kFile,     // a regular file
  kDirectory,
  kOther,  // a device, a pipe, a socket
};

// What tells one file or folder from every other on the system, whatever path leads to it: the
// volume and the file's number on it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Why open_locked gave no file.
struct LockedFileError {
  enum class Step {
    kOpen,     // the file could not be made, opened or locked
    kReplace,  // what held the name instead of a file of ours could not be removed
  };
  Step step;
  OsError cause;
};

// A folder that could not be made: which one (the level at which making the tree stopped) and
// why.
struct FolderError {
  Path folder;
  OsError cause;

  // "{folder}: {cause}", the folder as lossy text.
  std::string text() const;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Looking ---

  // What the path names after links are followed. Missing names are no error; a failure to
  // look (a name too long for the system, no right to look) is.
  virtual OsResult<FileKind> kind(const Path& path) const = 0;
  // True when the path, after links are followed, names an existing regular file. A folder, a
  // dangling link, a missing path and a path that cannot be examined all give false.
  bool is_regular_file(const Path& path) const;
  // True when the path, after links are followed, names an existing folder; any error is false.
  bool is_directory(const Path& path) const;
  // The absolute path with every link and every "." and ".." resolved, each name spelt as
  // stored on the disk; on Windows in the extended-length form that begins with "\\?\".
  virtual OsResult<Path> canonical(const Path& path) const = 0;
  // The system's temporary folder for the current user.
  virtual Path temp_directory() const = 0;
  // The identity of the file or folder that the path names after links are followed: two paths
  // with the same identity lead to the same one.
  virtual OsResult<FileIdentity> identity(const Path& path) const = 0;

  // --- Reading ---

  virtual OsResult<std::unique_ptr<InputFile>> open_for_reading(const Path& path) const = 0;
  // All bytes of the named file.
  OsResult<std::string> read_whole_file(const Path& path) const;

  // --- Changing ---

  // Creates a new, empty file and opens it for writing. Fails when anything has the name
  // already, a link included: a link is never followed, so the file made is always a new one
  // in the folder of the path.
  virtual OsResult<std::unique_ptr<OutputFile>> create_new(const Path& path) const = 0;
  // remove_file, then create_new: whatever had the name (a file, a link, a second name of
  // another file) is removed rather than written through, and the file is made anew. A removal
  // that fails for another reason than a missing name is the failure, and so is a name taken
  // again meanwhile.
  OsResult<std::unique_ptr<OutputFile>> replace_with_new(const Path& path) const;
  // Renames `from` to `to`, replacing a file of that name in one step. The rename is durable
  // (survives a power cut) once flush_folder has flushed the folder of `to`; on Windows it is
  // written through before the call returns.
  virtual OsResult<void> rename(const Path& from, const Path& to) const = 0;
  // Flushes the folder's own entries (names made, renamed or removed in it) to the storage
  // device. A file system that cannot flush a folder promises no more, and that is no error.
  virtual OsResult<void> flush_folder(const Path& folder) const = 0;
  // rename, then flush_folder of the folder of `to`: a success cannot be undone by a power cut.
  OsResult<void> rename_replacing(const Path& from, const Path& to) const;
  // Creates one folder, whose parent must exist.
  virtual OsResult<void> create_directory(const Path& path) const = 0;
  // Creates the folder and every missing folder above it, flushing the folder that holds each
  // new one; an existing folder is success.
  Expected<void, FolderError> create_directories(const Path& path) const;
  // Deletes the named file (for a link, the link itself). A file marked read-only is deleted
  // like any other.
  virtual OsResult<void> remove_file(const Path& path) const = 0;

  // --- Holding, among processes ---

  // Opens the file for reading and writing, creating it when it is missing and keeping its
  // contents otherwise, and waits for the exclusive lock on it. Once the lock is had, the file
  // is still the one the path names: when another process deleted or replaced the name
  // meanwhile, the new name is opened and locked in its turn.
  //
  // Only a regular file of the current user that has no other name is kept (a left-over of an
  // earlier run, or another process's file in use). Anything else that has the name is never
  // written through: a link, a second name of another file, a folder, another user's file.
  // Its name is removed and a new file made in its place; when the name may not be removed
  // (another user's, in a shared temporary folder; a folder), that is the failure, at step
  // kReplace.
  virtual Expected<std::unique_ptr<LockedFile>, LockedFileError> open_locked(
      const Path& path) const = 0;
  // Takes the exclusive hold on the folder without waiting: the lock, or nullptr when another
  // hold of the folder is in place (in this process or another). Nothing is written in the
  // folder; the hold is on the folder itself (POSIX) or on a named object of the session derived
  // from its canonical path (Windows), and on Windows it must be released on the thread that
  // took it.
  virtual OsResult<std::unique_ptr<FolderLock>> try_lock_folder(const Path& folder) const = 0;
};

// The system's own files and folders.
const FileSystem& system_file_system();

}  // namespace tulvo::platform
