/*
 * Adapts the platform's free file functions to the FileSystem interface and bundles the system's
 * registry, file system, processes and opener into one Environment. The adapter is a
 * function-local static, built on first use and shared by every caller, so the reference an
 * Environment holds stays valid for the rest of the program.
 */
#include "game/environment.h"

#include "game/game_directory.h"
#include "platform/file.h"

namespace tulvo::game {

namespace {

class SystemFileSystem final : public FileSystem {
 public:
  bool is_directory(const Path& path) const override { return platform::is_directory(path); }

  bool is_regular_file(const Path& path) const override { return platform::is_regular_file(path); }

  // The platform's result is unwrapped into std::optional and its error dropped, as FileSystem
  // reports no errors.
  std::optional<std::string> read_whole_file(const Path& path) const override {
    auto data = platform::read_whole_file(path);
    if (!data)
      return std::nullopt;
    return std::move(*data);
  }

  std::optional<Path> canonical(const Path& path) const override {
    auto resolved = platform::canonical(path);
    if (!resolved)
      return std::nullopt;
    return std::move(*resolved);
  }
};

}  // namespace

const FileSystem& system_file_system() {
  static const SystemFileSystem files;
  return files;
}

Environment system_environment() {
  return Environment{platform::system_registry(), system_file_system(),
                     platform::system_processes(), platform::system_opener()};
}

// When the path has no canonical form, its own lossy text is shown; the extended prefix is
// stripped in both cases.
std::string display_path(const Environment& env, const Path& path) {
  const std::optional<Path> resolved = env.files.canonical(path);
  return strip_extended_prefix(resolved ? resolved->lossy_text() : path.lossy_text());
}

}  // namespace tulvo::game
