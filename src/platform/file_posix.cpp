#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/file.h"
#include "platform/unique_fd_posix.h"

namespace tulvo::platform {

namespace {

// A path holding a NUL byte cannot be handed to the system: its text would end early and name
// another file.
bool has_nul(const Path& path) {
  return path.native().find('\0') != std::string::npos;
}

OsError nul_error() {
  return OsError::other("file name contained an unexpected NUL byte");
}

OsResult<UniqueFd> open_fd(const Path& path, int flags, mode_t mode = 0) {
  if (has_nul(path))
    return std::unexpected(nul_error());
  UniqueFd fd(::open(path.native().c_str(), flags | O_CLOEXEC, mode));
  if (!fd)
    return std::unexpected(OsError::last());
  return fd;
}

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(UniqueFd fd) : fd_(std::move(fd)) {}

  OsResult<void> write_all(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_.get(), data.data(), data.size());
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

  OsResult<void> flush_to_disk() override {
    while (::fsync(fd_.get()) != 0) {
      if (errno != EINTR)
        return std::unexpected(OsError::last());
    }
    return {};
  }

  OsResult<void> close() override {
    // EINTR after close means the descriptor is gone already on Linux.
    if (::close(fd_.release()) != 0 && errno != EINTR)
      return std::unexpected(OsError::last());
    return {};
  }

 private:
  UniqueFd fd_;
};

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(UniqueFd fd) : fd_(std::move(fd)) {}

  OsResult<std::size_t> read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
      if (got >= 0)
        return static_cast<std::size_t>(got);
      if (errno != EINTR)
        return std::unexpected(OsError::last());
    }
  }

  OsResult<void> seek(std::uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<std::uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0)
      return std::unexpected(OsError::last());
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  UniqueFd fd_;
};

// Flushes a folder's entries (a rename in it, say) to the device.
OsResult<void> flush_folder(const Path& folder) {
  auto dir = open_fd(folder.empty() ? Path::from_native(".") : folder, O_RDONLY | O_DIRECTORY);
  if (!dir)
    return std::unexpected(dir.error());
  while (::fsync(dir->get()) != 0) {
    if (errno == EINTR)
      continue;
    // Some file systems cannot flush a folder; they promise no more, so that is no error.
    if (errno == EINVAL || errno == ENOTSUP)
      return {};
    return std::unexpected(OsError::last());
  }
  return {};
}

bool stat_mode_is(const Path& path, mode_t type) {
  struct stat st;
  return !has_nul(path) && ::stat(path.native().c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool is_regular_file(const Path& path) const override { return stat_mode_is(path, S_IFREG); }

  bool is_directory(const Path& path) const override { return stat_mode_is(path, S_IFDIR); }

  OsResult<Path> canonical(const Path& path) const override {
    if (has_nul(path))
      return std::unexpected(nul_error());
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(path.empty() ? "" : path.native().c_str(), nullptr), &std::free);
    if (!resolved)
      return std::unexpected(OsError::last());
    return Path::from_native(resolved.get());
  }

  Path temp_directory() const override {
    const char* dir = std::getenv("TMPDIR");
    return Path::from_native(dir != nullptr && *dir != '\0' ? dir : "/tmp");
  }

  OsResult<std::unique_ptr<InputFile>> open_for_reading(const Path& path) const override {
    auto fd = open_fd(path, O_RDONLY);
    if (!fd)
      return std::unexpected(fd.error());
    return std::make_unique<PosixInputFile>(*std::move(fd));
  }

  OsResult<std::unique_ptr<OutputFile>> create_or_truncate(const Path& path) const override {
    auto fd = open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd)
      return std::unexpected(fd.error());
    return std::make_unique<PosixOutputFile>(*std::move(fd));
  }

  OsResult<void> rename_replacing(const Path& from, const Path& to) const override {
    if (has_nul(from) || has_nul(to))
      return std::unexpected(nul_error());
    if (::rename(from.native().c_str(), to.native().c_str()) != 0)
      return std::unexpected(OsError::last());
    // The rename lives in the folder's entries: flush the folder so that it survives a power
    // cut.
    return flush_folder(to.parent().value_or(Path()));
  }

  OsResult<void> create_directory(const Path& path) const override {
    if (has_nul(path))
      return std::unexpected(nul_error());
    if (::mkdir(path.native().c_str(), 0777) != 0)
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<void> remove_file(const Path& path) const override {
    if (has_nul(path))
      return std::unexpected(nul_error());
    // POSIX deletes a name whatever the file's own permissions say.
    if (::unlink(path.native().c_str()) != 0)
      return std::unexpected(OsError::last());
    return {};
  }
};

}  // namespace

const FileSystem& system_file_system() {
  static const PosixFileSystem files;
  return files;
}

}  // namespace tulvo::platform
