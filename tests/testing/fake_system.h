#pragma once

// Fakes of the operating system: a registry, a file system of Windows paths, a process list, an
// opener and a folder picker, and all of them as one platform::System.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/os_error.h"
#include "platform/system.h"

namespace tulvo::testing {

using platform::Path;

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

// A file open for reading over bytes held in memory.
class MemoryInputFile final : public platform::InputFile {
 public:
  explicit MemoryInputFile(std::string data) : data_(std::move(data)) {}

  platform::OsResult<std::size_t> read(std::span<char> buffer) override {
    const std::size_t count =
        std::min(buffer.size(), data_.size() - std::min(position_, data_.size()));
    std::copy_n(data_.data() + position_, count, buffer.data());
    position_ += count;
    return count;
  }
  platform::OsResult<void> seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(offset);
    return {};
  }
  platform::OsResult<std::uint64_t> size() override { return data_.size(); }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

// Folders, files and canonical forms given by path text, found as on Windows: "/" and "\"
// count as the same (so that Windows paths joined with this system's separator find their
// entries), and so do the letters A to Z and a to z. It changes nothing: every change fails.
//
// Paths below a folder given to `pass_through` are left to the real file system instead (a
// test's temporary folder, where a command installs for real while Steam is faked).
class FakeFileSystem final : public platform::FileSystem {
 public:
  void add_folder(std::string_view path) { folders_.insert(key(path)); }
  void add_file(std::string_view path, std::string contents) {
    files_[key(path)] = std::move(contents);
  }
  void set_canonical(std::string_view path, std::string canonical) {
    canonical_[key(path)] = std::move(canonical);
  }
  void pass_through(const Path& folder) { real_folders_.push_back(folder.native()); }
  // The temporary folder that temp_directory() gives: a real one, passed through.
  void use_temp_directory(const Path& folder) {
    pass_through(folder);
    temp_ = folder;
  }

  // How often the file was opened for reading.
  int reads(std::string_view path) const {
    const auto found = reads_.find(key(path));
    return found == reads_.end() ? 0 : found->second;
  }

  platform::OsResult<platform::FileKind> kind(const Path& path) const override {
    if (is_real(path))
      return real().kind(path);
    if (files_.contains(key(path.native())))
      return platform::FileKind::kFile;
    if (folders_.contains(key(path.native())))
      return platform::FileKind::kDirectory;
    return platform::FileKind::kMissing;
  }
  platform::OsResult<Path> canonical(const Path& path) const override {
    if (is_real(path))
      return real().canonical(path);
    const auto found = canonical_.find(key(path.native()));
    if (found == canonical_.end())
      return std::unexpected(not_found());
    return Path::from_text(found->second);
  }
  Path temp_directory() const override { return temp_.value_or(real().temp_directory()); }
  // A fake file or folder is known by its name, found as the fake finds names.
  platform::OsResult<platform::FileIdentity> identity(const Path& path) const override {
    if (is_real(path))
      return real().identity(path);
    const std::string name = key(path.native());
    if (!files_.contains(name) && !folders_.contains(name))
      return std::unexpected(not_found());
    return platform::FileIdentity{0, std::hash<std::string>{}(name)};
  }

  platform::OsResult<std::unique_ptr<platform::InputFile>> open_for_reading(
      const Path& path) const override {
    if (is_real(path))
      return real().open_for_reading(path);
    const auto found = files_.find(key(path.native()));
    if (found == files_.end())
      return std::unexpected(not_found());
    ++reads_[found->first];
    return std::make_unique<MemoryInputFile>(found->second);
  }

  platform::OsResult<std::unique_ptr<platform::OutputFile>> create_new(
      const Path& path) const override {
    if (is_real(path))
      return real().create_new(path);
    return std::unexpected(read_only());
  }
  platform::OsResult<void> rename(const Path& from, const Path& to) const override {
    if (is_real(from) && is_real(to))
      return real().rename(from, to);
    return std::unexpected(read_only());
  }
  platform::OsResult<void> flush_folder(const Path& folder) const override {
    if (is_real(folder))
      return real().flush_folder(folder);
    return {};  // nothing of the fake's ever changes
  }
  platform::OsResult<void> create_directory(const Path& path) const override {
    if (is_real(path))
      return real().create_directory(path);
    return std::unexpected(read_only());
  }
  platform::OsResult<void> remove_file(const Path& path) const override {
    if (is_real(path))
      return real().remove_file(path);
    return std::unexpected(read_only());
  }
  Expected<std::unique_ptr<platform::LockedFile>, platform::LockedFileError> open_locked(
      const Path& path) const override {
    if (is_real(path))
      return real().open_locked(path);
    return std::unexpected(
        platform::LockedFileError{platform::LockedFileError::Step::kOpen, read_only()});
  }
  // A fake folder is held by nobody else: the hold always succeeds and keeps nothing out.
  platform::OsResult<std::unique_ptr<platform::FolderLock>> try_lock_folder(
      const Path& folder) const override {
    if (is_real(folder))
      return real().try_lock_folder(folder);
    return std::make_unique<FakeFolderLock>();
  }

 private:
  class FakeFolderLock final : public platform::FolderLock {};

  static const platform::FileSystem& real() { return platform::system_file_system(); }
  static platform::OsError not_found() { return platform::OsError::other("not in the fake"); }
  static platform::OsError read_only() { return platform::OsError::other("the fake is read-only"); }

  static std::string key(std::string_view path) {
    std::string text = ascii_lowercase(path);
    std::ranges::replace(text, '/', '\\');
    return text;
  }

  bool is_real(const Path& path) const {
    return std::ranges::any_of(real_folders_, [&](const std::string& folder) {
      const std::string& text = path.native();
      return text.starts_with(folder) &&
             (text.size() == folder.size() || platform::is_separator(text[folder.size()]));
    });
  }

  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> canonical_;
  std::vector<std::string> real_folders_;
  std::optional<Path> temp_;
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

  platform::OsResult<void> open(std::string_view text) const override {
    opened.emplace_back(text);
    if (error)
      return std::unexpected(platform::OsError::other(*error));
    return {};
  }
};

// Answers with a fixed folder (or none) and records the titles it was shown with.
class FakeFolderPicker final : public platform::FolderPicker {
 public:
  std::optional<Path> answer;
  mutable std::vector<std::string> titles;

  std::optional<Path> pick_folder(std::string_view title) const override {
    titles.emplace_back(title);
    return answer;
  }
};

// Every fake, as one system.
struct FakeSystem {
  FakeRegistry registry;
  FakeFileSystem files;
  FakeProcesses processes;
  FakeOpener opener;
  FakeFolderPicker picker;

  platform::System system() const {
    return platform::System{files, registry, processes, opener, picker};
  }
};

// The real operating system, but with a folder picker that is always cancelled: for tests of
// the host's files and processes, which must not show (or link) the system's dialog.
inline platform::System host_system() {
  static const FakeFolderPicker cancelled;
  return platform::System{platform::system_file_system(), platform::system_registry(),
                          platform::system_processes(), platform::system_opener(), cancelled};
}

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

}  // namespace tulvo::testing
