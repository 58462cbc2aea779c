#include "platform/file.h"

#include <algorithm>
#include <optional>

// File operations written in terms of the system's own (file_posix.cpp, file_win.cpp).
namespace tulvo::platform {

OsResult<std::string> read_whole_file(const Path& path) {
  auto file = InputFile::open(path);
  if (!file)
    return std::unexpected(file.error());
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

}  // namespace tulvo::platform
