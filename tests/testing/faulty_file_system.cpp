/*
 * Wraps the real file system and makes chosen operations fail on chosen paths, noting every
 * attempt in a log. Each operation first notes itself, then returns the error given to fail for
 * that operation and path without touching anything real, or else passes the call on. Files from
 * create_new and open_locked come wrapped, so their writes, flushes, cutting and removal are noted
 * and can fail the same way, all into one shared log.
 */
#include "testing/faulty_file_system.h"

namespace tulvo::testing {

namespace {

using Log = FaultyFileSystem::Log;

// A real output file whose writes or flushes fail where the test said.
class FaultyOutputFile final : public platform::OutputFile {
 public:
  // The failures are fixed when the file is made: a later fail for this path does not reach a file
  // that is already open.
  FaultyOutputFile(std::unique_ptr<platform::OutputFile> real, std::string path,
                   std::optional<platform::OsError> write_failure,
                   std::optional<platform::OsError> flush_failure, std::shared_ptr<Log> log)
      : real_(std::move(real)),
        path_(std::move(path)),
        write_failure_(std::move(write_failure)),
        flush_failure_(std::move(flush_failure)),
        log_(std::move(log)) {}

  platform::OsResult<void> write_all(std::string_view data) override {
    // The write is noted even when it then fails, so the log shows every attempt in order.
    log_->note(FileOperation::kWrite, path_);
    if (write_failure_)
      return std::unexpected(*write_failure_);
    return real_->write_all(data);
  }
  // Starting write-back and closing pass straight on: they are neither noted nor made to fail.
  void start_write_back() override { real_->start_write_back(); }
  platform::OsResult<void> flush_to_disk() override {
    log_->note(FileOperation::kFlush, path_);
    if (flush_failure_)
      return std::unexpected(*flush_failure_);
    return real_->flush_to_disk();
  }
  platform::OsResult<void> close() override { return real_->close(); }

 private:
  std::unique_ptr<platform::OutputFile> real_;
  std::string path_;
  std::optional<platform::OsError> write_failure_;
  std::optional<platform::OsError> flush_failure_;
  // Shared with the file system and every other wrapper, so all notes land in one log, which stays
  // alive as long as any of them holds it.
  std::shared_ptr<Log> log_;
};

// A real locked file whose writes, cutting or removal fail where the test said.
class FaultyLockedFile final : public platform::LockedFile {
 public:
  FaultyLockedFile(std::unique_ptr<platform::LockedFile> real, std::string path,
                   std::optional<platform::OsError> write_failure,
                   std::optional<platform::OsError> truncate_failure,
                   std::optional<platform::OsError> remove_failure, std::shared_ptr<Log> log)
      : real_(std::move(real)),
        path_(std::move(path)),
        write_failure_(std::move(write_failure)),
        truncate_failure_(std::move(truncate_failure)),
        remove_failure_(std::move(remove_failure)),
        log_(std::move(log)) {}

  // Reading, seeking and size pass on unlogged; only changes can be made to fail.
  platform::OsResult<std::size_t> read(std::span<char> buffer) override {
    return real_->read(buffer);
  }
  platform::OsResult<void> seek(std::uint64_t offset) override { return real_->seek(offset); }
  platform::OsResult<std::uint64_t> size() override { return real_->size(); }
  platform::OsResult<void> write_all(std::string_view data) override {
    log_->note(FileOperation::kWrite, path_);
    if (write_failure_)
      return std::unexpected(*write_failure_);
    return real_->write_all(data);
  }
  platform::OsResult<void> truncate() override {
    log_->note(FileOperation::kTruncate, path_);
    if (truncate_failure_)
      return std::unexpected(*truncate_failure_);
    return real_->truncate();
  }
  // A kRemove failure given for this path reaches both this remove and the file system's
  // remove_file, since both look up the same operation.
  platform::OsResult<void> remove() override {
    log_->note(FileOperation::kRemove, path_);
    if (remove_failure_)
      return std::unexpected(*remove_failure_);
    return real_->remove();
  }

 private:
  std::unique_ptr<platform::LockedFile> real_;
  std::string path_;
  std::optional<platform::OsError> write_failure_;
  std::optional<platform::OsError> truncate_failure_;
  std::optional<platform::OsError> remove_failure_;
  std::shared_ptr<Log> log_;
};

}  // namespace

// Entries are added and copied only under the mutex, so log() never reads a list that is being
// appended to.
void FaultyFileSystem::Log::note(FileOperation operation, std::string path) {
  std::lock_guard lock(mutex);
  entries.emplace_back(operation, std::move(path));
}

void FaultyFileSystem::fail(FileOperation operation, const platform::Path& path,
                            platform::OsError error) {
  // A second fail for the same operation and path replaces the earlier error.
  failures_.insert_or_assign({operation, path.native()}, std::move(error));
}

// Returns a copy, so the caller's list does not change as later operations are noted.
std::vector<std::pair<FileOperation, std::string>> FaultyFileSystem::log() const {
  std::lock_guard lock(log_->mutex);
  return log_->entries;
}

// Looks up without noting: create_new and open_locked use it to hand failures of later file
// operations to the wrapper without logging operations that have not happened yet.
std::optional<platform::OsError> FaultyFileSystem::injected(FileOperation operation,
                                                            const platform::Path& path) const {
  const auto found = failures_.find({operation, path.native()});
  if (found == failures_.end())
    return std::nullopt;
  return found->second;
}

// Every file system operation below calls this first, so a failed attempt is logged just like one
// that succeeds.
std::optional<platform::OsError> FaultyFileSystem::failure(FileOperation operation,
                                                           const platform::Path& path) const {
  log_->note(operation, path.native());
  return injected(operation, path);
}

platform::OsResult<std::unique_ptr<platform::InputFile>> FaultyFileSystem::open_for_reading(
    const platform::Path& path) const {
  if (auto error = failure(FileOperation::kOpenForReading, path))
    return std::unexpected(*error);
  return real_.open_for_reading(path);
}

platform::OsResult<std::unique_ptr<platform::OutputFile>> FaultyFileSystem::create_new(
    const platform::Path& path) const {
  if (auto error = failure(FileOperation::kCreate, path))
    return std::unexpected(*error);
  auto file = real_.create_new(path);
  if (!file)
    return std::unexpected(file.error());
  // Example: after fail(kWrite, p, e), create_new(p) notes kCreate and makes the real file; its
  // write_all then notes kWrite and returns e without writing, while flush_to_disk still reaches
  // the disk.
  return std::make_unique<FaultyOutputFile>(*std::move(file), path.native(),
                                            injected(FileOperation::kWrite, path),
                                            injected(FileOperation::kFlush, path), log_);
}

platform::OsResult<void> FaultyFileSystem::rename(const platform::Path& from,
                                                  const platform::Path& to) const {
  // A rename is noted and made to fail by its destination, not its source.
  if (auto error = failure(FileOperation::kRename, to))
    return std::unexpected(*error);
  return real_.rename(from, to);
}

platform::OsResult<void> FaultyFileSystem::flush_folder(const platform::Path& folder) const {
  if (auto error = failure(FileOperation::kFlushFolder, folder))
    return std::unexpected(*error);
  return real_.flush_folder(folder);
}

platform::OsResult<void> FaultyFileSystem::create_directory(const platform::Path& path) const {
  if (auto error = failure(FileOperation::kCreateDirectory, path))
    return std::unexpected(*error);
  return real_.create_directory(path);
}

platform::OsResult<void> FaultyFileSystem::remove_file(const platform::Path& path) const {
  if (auto error = failure(FileOperation::kRemove, path))
    return std::unexpected(*error);
  return real_.remove_file(path);
}

Expected<std::unique_ptr<platform::LockedFile>, platform::LockedFileError>
FaultyFileSystem::open_locked(const platform::Path& path) const {
  if (auto error = failure(FileOperation::kOpenLocked, path))
    return std::unexpected(
        platform::LockedFileError{platform::LockedFileError::Step::kOpen, *error});
  auto file = real_.open_locked(path);
  if (!file)
    return std::unexpected(file.error());
  return std::make_unique<FaultyLockedFile>(
      *std::move(file), path.native(), injected(FileOperation::kWrite, path),
      injected(FileOperation::kTruncate, path), injected(FileOperation::kRemove, path), log_);
}

platform::OsResult<std::unique_ptr<platform::FolderLock>> FaultyFileSystem::try_lock_folder(
    const platform::Path& folder) const {
  if (auto error = failure(FileOperation::kLockFolder, folder))
    return std::unexpected(*error);
  // A folder in held_ gets null before any real lock is tried; a kLockFolder failure for it has
  // already been checked above.
  if (held_.contains(folder.native()))
    return nullptr;
  auto lock = real_.try_lock_folder(folder);
  if (!lock)
    return std::unexpected(lock.error());
  // A null lock from the real system passes on as null, not as an error, the same answer as for a
  // folder in held_.
  if (!*lock)
    return nullptr;
  return std::move(*lock);
}

}  // namespace tulvo::testing
