#include "platform/file.h"

#include <algorithm>
#include <optional>

// The operations of every file system, written once in terms of each one's own.
namespace tulvo::platform {

OsResult<std::string> FileSystem::read_whole_file(const Path& path) const {
  auto opened = open_for_reading(path);
  if (!opened)
    return std::unexpected(opened.error());
  InputFile* file = opened->get();
  // Read straight into place, sized by the file's length where it is known; a file that grows
  // meanwhile is read to its end all the same.
  constexpr std::size_t kMinimumStep = 64 * 1024;
  std::size_t expected = 0;
  if (auto size = file->size(); size)
    expected = static_cast<std::size_t>(*size);
  std::string data;
  for (;;) {
    const std::size_t start = data.size();
    const std::size_t step =
        std::max(kMinimumStep, expected > start ? expected - start + 1 : start);
    std::optional<OsError> failure;
    bool ended = false;
    data.resize_and_overwrite(start + step, [&](char* buffer, std::size_t length) {
      std::size_t filled = start;
      while (filled < length) {
        auto got = file->read(std::span<char>(buffer + filled, length - filled));
        if (!got) {
          failure = got.error();
          break;
        }
        if (*got == 0) {
          ended = true;
          break;
        }
        filled += *got;
      }
      return filled;
    });
    if (failure)
      return std::unexpected(*failure);
    if (ended)
      return data;
  }
}

std::string FolderError::text() const {
  return folder.lossy_text() + ": " + cause.text();
}

bool FileSystem::is_regular_file(const Path& path) const {
  const auto found = kind(path);
  return found && *found == FileKind::kFile;
}

bool FileSystem::is_directory(const Path& path) const {
  const auto found = kind(path);
  return found && *found == FileKind::kDirectory;
}

OsResult<std::unique_ptr<OutputFile>> FileSystem::replace_with_new(const Path& path) const {
  if (auto removed = remove_file(path); !removed && !removed.error().is_not_found())
    return std::unexpected(removed.error());
  return create_new(path);
}

OsResult<void> FileSystem::rename_replacing(const Path& from, const Path& to) const {
  if (auto renamed = rename(from, to); !renamed)
    return renamed;
  return flush_folder(to.parent().value_or(Path()));
}

Expected<void, FolderError> FileSystem::create_directories(const Path& path) const {
  if (path.empty() || is_directory(path))
    return {};
  const auto failed = [&](OsError cause) { return std::unexpected(FolderError{path, cause}); };
  const std::optional<Path> parent = path.parent();
  auto made = create_directory(path);
  if (!made && made.error().is_not_found() && parent) {
    // A level above is missing: make it, then this one again.
    if (auto above = create_directories(*parent); !above)
      return above;
    made = create_directory(path);
  }
  if (!made) {
    // Made meanwhile by someone else, or a name such as a trailing "." or "..": a folder is
    // there.
    if (is_directory(path))
      return {};
    return failed(made.error());
  }
  // The new folder's name lives in its parent's entries.
  if (auto flushed = flush_folder(parent.value_or(Path())); !flushed)
    return failed(flushed.error());
  return {};
}

}  // namespace tulvo::platform
