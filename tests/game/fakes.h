#pragma once

// Fakes of the operating system for the tests of Steam discovery, the status and the starting
// and stopping of processes.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "game/environment.h"
#include "platform/os_error.h"

namespace tulvo::game::testing {

// Registry values under HKEY_CURRENT_USER, by key and value name.
class FakeRegistry final : public platform::Registry {
 public:
  void set(std::string key, std::string name, platform::RegistryValue value) {
    values_[{std::move(key), std::move(name)}] = std::move(value);
  }
  // A text value of Steam's key as the system stores it: UTF-16LE with a closing NUL.
  void set_steam_text(std::string name, std::string_view utf8,
                      platform::RegistryType type = platform::RegistryType::kString) {
    set("Software\\Valve\\Steam", std::move(name), {type, utf16le(utf8) + std::string(2, '\0')});
  }

  static std::string utf16le(std::string_view utf8) {
    std::string bytes;
    for (char16_t unit : utf8_to_utf16(utf8)) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
  }

  std::optional<platform::RegistryValue> read_current_user_value(
      std::string_view key, std::string_view name) const override {
    const auto found = values_.find({std::string(key), std::string(name)});
    if (found == values_.end())
      return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, platform::RegistryValue> values_;
};

// Folders, files and canonical forms given by path text, found as on Windows: "/" and "\"
// count as the same (so that Windows paths joined with this system's separator find their
// entries), and so do the letters A to Z and a to z.
class FakeFileSystem final : public FileSystem {
 public:
  void add_folder(std::string_view path) { folders_.insert(key(path)); }
  void add_file(std::string_view path, std::string contents) {
    files_[key(path)] = std::move(contents);
  }
  void set_canonical(std::string_view path, std::string canonical) {
    canonical_[key(path)] = std::move(canonical);
  }
  // How often the file was read.
  int reads(std::string_view path) const {
    const auto found = reads_.find(key(path));
    return found == reads_.end() ? 0 : found->second;
  }

  bool is_directory(const Path& path) const override {
    return folders_.contains(key(path.native()));
  }
  bool is_regular_file(const Path& path) const override {
    return files_.contains(key(path.native()));
  }
  std::optional<std::string> read_whole_file(const Path& path) const override {
    const auto found = files_.find(key(path.native()));
    if (found == files_.end())
      return std::nullopt;
    ++reads_[found->first];
    return found->second;
  }
  std::optional<Path> canonical(const Path& path) const override {
    const auto found = canonical_.find(key(path.native()));
    if (found == canonical_.end())
      return std::nullopt;
    return Path::from_text(found->second);
  }

 private:
  static std::string key(std::string_view path) {
    std::string text = ascii_lowercase(path);
    std::ranges::replace(text, '/', '\\');
    return text;
  }

  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> canonical_;
  mutable std::map<std::string, int> reads_;
};

// A process list, with terminations and starts recorded.
class FakeProcesses final : public platform::Processes {
 public:
  struct Start {
    std::string program;
    std::vector<std::string> args;
    friend bool operator==(const Start&, const Start&) = default;
  };

  std::vector<platform::ProcessEntry> processes;
  std::set<std::uint32_t> unkillable;
  std::optional<std::string> start_error;  // the text of the system error of every start

  mutable int snapshots = 0;
  mutable std::vector<std::uint32_t> termination_attempts;
  mutable std::vector<Start> starts;

  std::vector<platform::ProcessEntry> snapshot() const override {
    ++snapshots;
    return processes;
  }
  bool terminate(std::uint32_t id) const override {
    termination_attempts.push_back(id);
    return !unkillable.contains(id);
  }
  platform::OsResult<void> start(const Path& program,
                                 const std::vector<std::string>& args) const override {
    starts.push_back({program.native(), args});
    if (start_error)
      return std::unexpected(platform::OsError::other(*start_error));
    return {};
  }
};

// Records every text handed to it.
class FakeOpener final : public platform::Opener {
 public:
  std::optional<std::string> error;
  mutable std::vector<std::string> opened;

  std::expected<void, std::string> open(std::string_view text) const override {
    opened.emplace_back(text);
    if (error)
      return std::unexpected(*error);
    return {};
  }
};

// All four fakes, as one environment.
struct FakeEnvironment {
  FakeRegistry registry;
  FakeFileSystem files;
  FakeProcesses processes;
  FakeOpener opener;

  Environment env() const { return Environment{registry, files, processes, opener}; }
};

// A path text joined with names by this system's rule, as the code under test joins them.
inline std::string joined(std::string_view path, std::initializer_list<std::string_view> names) {
  Path result = Path::from_text(path);
  for (std::string_view name : names)
    result = result.join(name);
  return result.native();
}

// The native texts of a list of paths.
inline std::vector<std::string> texts(const std::vector<Path>& paths) {
  std::vector<std::string> result;
  for (const Path& path : paths)
    result.push_back(path.native());
  return result;
}

}  // namespace tulvo::game::testing
