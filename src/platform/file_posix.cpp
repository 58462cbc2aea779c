#include <fcntl.h>
#include <sys/file.h>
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

OsResult<void> write_all_to(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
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

OsResult<std::size_t> read_from(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::unexpected(OsError::last());
  }
}

OsResult<void> seek_to(int fd, std::uint64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return std::unexpected(OsError::last());
  return {};
}

OsResult<std::uint64_t> size_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return std::unexpected(OsError::last());
  return static_cast<std::uint64_t>(st.st_size);
}

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(UniqueFd fd) : fd_(std::move(fd)) {}

  OsResult<void> write_all(std::string_view data) override { return write_all_to(fd_.get(), data); }

  void start_write_back() override {
    // Linux: queue every dirty page of the file for writing, without waiting for any.
    (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  OsResult<void> flush_to_disk() override {
    // The data and the length, which reading it back needs; not the times.
    while (::fdatasync(fd_.get()) != 0) {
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
    return read_from(fd_.get(), buffer);
  }
  OsResult<void> seek(std::uint64_t offset) override { return seek_to(fd_.get(), offset); }
  OsResult<std::uint64_t> size() override { return size_of(fd_.get()); }

 private:
  UniqueFd fd_;
};

// Whether the descriptor and the path name the same file.
bool is_same_file(int fd, const Path& path) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.native().c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// flock, repeated when a signal interrupts the wait.
int flock_retrying(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

class PosixLockedFile final : public LockedFile {
 public:
  PosixLockedFile(UniqueFd fd, Path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  OsResult<std::size_t> read(std::span<char> buffer) override {
    return read_from(fd_.get(), buffer);
  }
  OsResult<void> seek(std::uint64_t offset) override { return seek_to(fd_.get(), offset); }
  OsResult<std::uint64_t> size() override { return size_of(fd_.get()); }
  OsResult<void> write_all(std::string_view data) override { return write_all_to(fd_.get(), data); }

  OsResult<void> truncate() override {
    while (::ftruncate(fd_.get(), 0) != 0) {
      if (errno != EINTR)
        return std::unexpected(OsError::last());
    }
    return seek_to(fd_.get(), 0);
  }

  OsResult<void> remove() override {
    // Under the lock the name is still ours: every holder deletes it only while locked, and a
    // waiting opener checks the name again once it has the lock.
    if (::unlink(path_.native().c_str()) != 0)
      return std::unexpected(OsError::last());
    return {};
  }

 private:
  UniqueFd fd_;  // closing it releases the lock
  Path path_;
};

class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;  // closing it releases the lock
};

class PosixFileSystem final : public FileSystem {
 public:
  OsResult<FileKind> kind(const Path& path) const override {
    if (has_nul(path))
      return std::unexpected(nul_error());
    struct stat st;
    if (::stat(path.native().c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        return FileKind::kMissing;
      return std::unexpected(OsError::last());
    }
    switch (st.st_mode & S_IFMT) {
      case S_IFREG:
        return FileKind::kFile;
      case S_IFDIR:
        return FileKind::kDirectory;
      default:
        return FileKind::kOther;
    }
  }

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

  OsResult<FileIdentity> identity(const Path& path) const override {
    if (has_nul(path))
      return std::unexpected(nul_error());
    struct stat st;
    if (::stat(path.empty() ? "." : path.native().c_str(), &st) != 0)
      return std::unexpected(OsError::last());
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  }

  OsResult<std::unique_ptr<OutputFile>> create_new(const Path& path) const override {
    // O_EXCL refuses every existing name, a link (even a dangling one) included.
    auto fd = open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!fd)
      return std::unexpected(fd.error());
    return std::make_unique<PosixOutputFile>(*std::move(fd));
  }

  OsResult<void> rename(const Path& from, const Path& to) const override {
    if (has_nul(from) || has_nul(to))
      return std::unexpected(nul_error());
    if (::rename(from.native().c_str(), to.native().c_str()) != 0)
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<void> flush_folder(const Path& folder) const override {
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

  // The temporary folder is shared with every user of the system, who may leave anything under
  // the name: a link to one of our files, a second name (hard link) of one, a file of their
  // own. Writing into any of those would change a file that is not the temporary bundle, so
  // only a regular file that this user owns and that has no other name is kept; anything else
  // has its name removed and the file is made anew. Where the name may not be removed (another
  // user's in a folder with the sticky bit, as /tmp is; a folder), nothing is written and that
  // is the failure. A left-over file of our own, from an installation that was killed, passes
  // the test and is used again.
  Expected<std::unique_ptr<LockedFile>, LockedFileError> open_locked(
      const Path& path) const override {
    using Step = LockedFileError::Step;
    const auto failed = [](Step step, OsError cause) {
      return std::unexpected(LockedFileError{step, std::move(cause)});
    };
    if (has_nul(path))
      return failed(Step::kOpen, nul_error());
    const char* name = path.native().c_str();
    // Removes what has the name; success when it is gone, by us or by another meanwhile.
    const auto take_away = [&]() -> OsResult<void> {
      if (::unlink(name) != 0 && errno != ENOENT)
        return std::unexpected(OsError::last());
      return {};
    };
    // Once per holder that deleted the name is the most a waiter needs to open the file again;
    // a file system whose files never match their names would keep it going for ever.
    constexpr int kMaxAttempts = 64;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      // Not truncated: the file may be another process's, in use under its lock. A link as the
      // last component is not followed but refused.
      auto fd = open_fd(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
      if (!fd) {
        // Something that may not be opened for writing (a link, a folder, a file not writable
        // by us) is taken away; when nothing has the name, the file could not be made.
        struct stat named;
        if (::lstat(name, &named) != 0)
          return failed(Step::kOpen, fd.error());
        if (auto removed = take_away(); !removed)
          return failed(Step::kReplace, removed.error());
        continue;
      }
      struct stat held;
      if (::fstat(fd->get(), &held) != 0)
        return failed(Step::kOpen, OsError::last());
      // Deleted by its holder between our open and now: open the name again.
      if (held.st_nlink == 0)
        continue;
      if (!S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_nlink != 1) {
        // Not a file of ours alone. Its name is removed only while it still leads to it.
        if (is_same_file(fd->get(), path)) {
          if (auto removed = take_away(); !removed)
            return failed(Step::kReplace, removed.error());
        }
        continue;
      }
      if (flock_retrying(fd->get(), LOCK_EX) != 0)
        return failed(Step::kOpen, OsError::last());
      // The holder before us may have deleted the name, and another opener made a new file of
      // that name: the file locked must be the one the name leads to now.
      if (is_same_file(fd->get(), path))
        return std::make_unique<PosixLockedFile>(*std::move(fd), path);
    }
    return failed(Step::kOpen,
                  OsError::other("the file was replaced too often while waiting for its lock"));
  }

  OsResult<std::unique_ptr<FolderLock>> try_lock_folder(const Path& folder) const override {
    auto fd = open_fd(folder.empty() ? Path::from_native(".") : folder, O_RDONLY | O_DIRECTORY);
    if (!fd)
      return std::unexpected(fd.error());
    // The lock belongs to this open folder description, so two holds conflict even within one
    // process.
    if (flock_retrying(fd->get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        return nullptr;
      return std::unexpected(OsError::last());
    }
    return std::make_unique<PosixFolderLock>(*std::move(fd));
  }
};

}  // namespace

const FileSystem& system_file_system() {
  static const PosixFileSystem files;
  return files;
}

}  // namespace tulvo::platform
