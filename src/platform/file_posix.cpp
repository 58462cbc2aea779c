#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file.h"

namespace tulvo::platform {

namespace {

constexpr std::intptr_t kClosed = -1;

int fd_of(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// A path holding a NUL byte cannot be handed to the system: its text would end early and name
// another file.
bool has_nul(const Path& path) {
  return path.native().find('\0') != std::string::npos;
}

OsError nul_error() {
  return OsError::other("file name contained an unexpected NUL byte");
}

// Closes a descriptor; EINTR after close means the descriptor is gone already on Linux.
OsResult<void> close_fd(int fd) {
  if (::close(fd) != 0 && errno != EINTR)
    return std::unexpected(OsError::last());
  return {};
}

}  // namespace

// --- OutputFile ---

OsResult<OutputFile> OutputFile::create_or_truncate(const Path& path) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  const int fd = ::open(path.native().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return std::unexpected(OsError::last());
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kClosed)
      (void)close_fd(fd_of(handle_));
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ != kClosed)
    (void)close_fd(fd_of(handle_));
}

OsResult<void> OutputFile::write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd_of(handle_), data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(OsError::last());
    }
    if (written == 0)
      return std::unexpected(OsError::other("failed to write whole buffer"));
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

OsResult<void> OutputFile::flush_to_disk() {
  while (::fsync(fd_of(handle_)) != 0) {
    if (errno != EINTR)
      return std::unexpected(OsError::last());
  }
  return {};
}

OsResult<void> OutputFile::close() {
  const int fd = fd_of(handle_);
  handle_ = kClosed;
  return close_fd(fd);
}

// --- InputFile ---

OsResult<InputFile> InputFile::open(const Path& path) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  const int fd = ::open(path.native().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(OsError::last());
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kClosed)
      (void)close_fd(fd_of(handle_));
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ != kClosed)
    (void)close_fd(fd_of(handle_));
}

OsResult<std::size_t> InputFile::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_of(handle_), buffer.data(), buffer.size());
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::unexpected(OsError::last());
  }
}

OsResult<void> InputFile::seek(std::uint64_t offset) {
  if (::lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::unexpected(OsError::last());
  }
  return {};
}

OsResult<std::uint64_t> InputFile::size() {
  struct stat st;
  if (::fstat(fd_of(handle_), &st) != 0)
    return std::unexpected(OsError::last());
  return static_cast<std::uint64_t>(st.st_size);
}

// --- Folder and file operations ---

OsResult<void> rename_replacing(const Path& from, const Path& to) {
  if (has_nul(from) || has_nul(to))
    return std::unexpected(nul_error());
  if (::rename(from.native().c_str(), to.native().c_str()) != 0) {
    return std::unexpected(OsError::last());
  }
  // The rename lives in the folder's entries: flush the folder so that it survives a power cut.
  const Path folder = to.parent().value_or(Path::from_text("."));
  const int dir =
      ::open(folder.empty() ? "." : folder.native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return std::unexpected(OsError::last());
  int result;
  while ((result = ::fsync(dir)) != 0 && errno == EINTR) {
  }
  const int fsync_errno = result != 0 ? errno : 0;
  (void)close_fd(dir);
  // Some file systems cannot flush a folder; they promise no more, so that is no error.
  if (result != 0 && fsync_errno != EINVAL && fsync_errno != ENOTSUP) {
    return std::unexpected(OsError::from_code(fsync_errno));
  }
  return {};
}

bool is_regular_file(const Path& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.native().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const Path& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.native().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OsResult<void> create_directories(const Path& path) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  if (path.empty())
    return {};
  if (::mkdir(path.native().c_str(), 0777) == 0)
    return {};
  const OsError error = OsError::last();
  if (error.is_not_found()) {
    // A level above is missing: make it, then try this one again.
    if (auto parent = path.parent()) {
      if (auto made = create_directories(*parent); !made)
        return made;
      if (::mkdir(path.native().c_str(), 0777) == 0)
        return {};
      const OsError again = OsError::last();
      if (is_directory(path))
        return {};
      return std::unexpected(again);
    }
  }
  if (is_directory(path))
    return {};  // it exists, or was made meanwhile
  return std::unexpected(error);
}

OsResult<void> remove_file(const Path& path) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  // POSIX deletes a name whatever the file's own permissions say.
  if (::unlink(path.native().c_str()) != 0)
    return std::unexpected(OsError::last());
  return {};
}

OsResult<Path> canonical(const Path& path) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  char* resolved = ::realpath(path.empty() ? "" : path.native().c_str(), nullptr);
  if (resolved == nullptr)
    return std::unexpected(OsError::last());
  Path result = Path::from_native(resolved);
  std::free(resolved);
  return result;
}

Path temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return Path::from_native(dir != nullptr && *dir != '\0' ? dir : "/tmp");
}

}  // namespace tulvo::platform
