#include "testing/faulty_file_system.h"

namespace tulvo::testing {

namespace {

using Log = std::vector<std::pair<FileOperation, std::string>>;

// A real output file whose writes or flushes fail where the test said.
class FaultyOutputFile final : public platform::OutputFile {
 public:
  FaultyOutputFile(std::unique_ptr<platform::OutputFile> real, std::string path,
                   std::optional<platform::OsError> write_failure,
                   std::optional<platform::OsError> flush_failure, std::shared_ptr<Log> log)
      : real_(std::move(real)),
        path_(std::move(path)),
        write_failure_(std::move(write_failure)),
        flush_failure_(std::move(flush_failure)),
        log_(std::move(log)) {}

  platform::OsResult<void> write_all(std::string_view data) override {
    log_->emplace_back(FileOperation::kWrite, path_);
    if (write_failure_)
      return std::unexpected(*write_failure_);
    return real_->write_all(data);
  }
  platform::OsResult<void> flush_to_disk() override {
    log_->emplace_back(FileOperation::kFlush, path_);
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
  std::shared_ptr<Log> log_;
};

}  // namespace

void FaultyFileSystem::fail(FileOperation operation, const platform::Path& path,
                            platform::OsError error) {
  failures_.insert_or_assign({operation, path.native()}, std::move(error));
}

std::optional<platform::OsError> FaultyFileSystem::failure(FileOperation operation,
                                                           const platform::Path& path) const {
  log_->emplace_back(operation, path.native());
  const auto found = failures_.find({operation, path.native()});
  if (found == failures_.end())
    return std::nullopt;
  return found->second;
}

platform::OsResult<std::unique_ptr<platform::InputFile>> FaultyFileSystem::open_for_reading(
    const platform::Path& path) const {
  if (auto error = failure(FileOperation::kOpenForReading, path))
    return std::unexpected(*error);
  return real_.open_for_reading(path);
}

platform::OsResult<std::unique_ptr<platform::OutputFile>> FaultyFileSystem::create_or_truncate(
    const platform::Path& path) const {
  if (auto error = failure(FileOperation::kCreate, path))
    return std::unexpected(*error);
  auto file = real_.create_or_truncate(path);
  if (!file)
    return std::unexpected(file.error());
  const auto injected = [&](FileOperation operation) -> std::optional<platform::OsError> {
    const auto found = failures_.find({operation, path.native()});
    if (found == failures_.end())
      return std::nullopt;
    return found->second;
  };
  return std::make_unique<FaultyOutputFile>(*std::move(file), path.native(),
                                            injected(FileOperation::kWrite),
                                            injected(FileOperation::kFlush), log_);
}

platform::OsResult<void> FaultyFileSystem::rename_replacing(const platform::Path& from,
                                                            const platform::Path& to) const {
  if (auto error = failure(FileOperation::kRename, to))
    return std::unexpected(*error);
  return real_.rename_replacing(from, to);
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

}  // namespace tulvo::testing
