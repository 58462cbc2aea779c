#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/file.h"
#include "platform/handle_win.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileDispositionInfoEx (Windows 10 1607 and later), which mingw-w64's headers hide behind a
// version test that no _WIN32_WINNT value passes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// One system call takes at most this many bytes.
constexpr std::size_t kMaxChunk = 1u << 30;

// Opens a file or folder to read its attributes, following links; a missing medium fails
// quietly instead of asking the user to insert a disk.
HANDLE open_for_attributes(const std::wstring& name, DWORD flags) {
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
  const HANDLE handle = CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  const DWORD error = GetLastError();
  SetThreadErrorMode(previous_mode, nullptr);
  SetLastError(error);
  return handle;
}

enum class Kind { kNone, kFile, kDirectory };

// What the path names once links are followed.
Kind kind_of(const Path& path) {
  auto name = system_path(path);
  if (!name)
    return Kind::kNone;
  ScopedHandle file(open_for_attributes(*name, 0));
  if (!file.valid()) {
    if (GetLastError() != ERROR_SHARING_VIOLATION)
      return Kind::kNone;
    // A few system files cannot be opened even for their attributes; they are no links.
    const DWORD attributes = GetFileAttributesW(name->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return Kind::kNone;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kDirectory : Kind::kFile;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info))
    return Kind::kNone;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return Kind::kDirectory;
  // Devices such as NUL and CON open too; only a file on a disk is a regular file.
  return GetFileType(file.get()) == FILE_TYPE_DISK ? Kind::kFile : Kind::kNone;
}

OsResult<ScopedHandle> open_file(const Path& path, DWORD access, DWORD disposition) {
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  ScopedHandle file(CreateFileW(name->c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return std::unexpected(OsError::last());
  return file;
}

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(ScopedHandle file) : file_(std::move(file)) {}

  OsResult<void> write_all(std::string_view data) override {
    while (!data.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min(data.size(), kMaxChunk));
      DWORD written = 0;
      if (!WriteFile(file_.get(), data.data(), chunk, &written, nullptr))
        return std::unexpected(OsError::last());
      if (written == 0)
        return std::unexpected(OsError::other("failed to write whole buffer"));
      data.remove_prefix(written);
    }
    return {};
  }

  OsResult<void> flush_to_disk() override {
    if (!FlushFileBuffers(file_.get()))
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<void> close() override {
    if (!CloseHandle(file_.release()))
      return std::unexpected(OsError::last());
    return {};
  }

 private:
  ScopedHandle file_;
};

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(ScopedHandle file) : file_(std::move(file)) {}

  OsResult<std::size_t> read(std::span<char> buffer) override {
    const DWORD chunk = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer.data(), chunk, &got, nullptr)) {
      // The writing end of a pipe has closed: the end of the data.
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
        return 0;
      return std::unexpected(OsError::last());
    }
    return got;
  }

  OsResult<void> seek(std::uint64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.get(), distance, nullptr, FILE_BEGIN))
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<std::uint64_t> size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.get(), &size))
      return std::unexpected(OsError::last());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

 private:
  ScopedHandle file_;
};

// Removes the name of a file that the plain deletion was refused for: opened for deletion
// without following a link, its name removed at once with the read-only mark ignored. Opened
// without backup semantics, so that a folder is never opened, let alone deleted. Systems
// without that kind of deletion (before Windows 10 1809, some emulations) get the read-only
// mark cleared and the file marked for deletion on close instead.
bool remove_refused_file(const std::wstring& name) {
  {
    ScopedHandle file(CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
      return false;
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                        FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(file.get(), kFileDispositionInfoEx, &disposition,
                                   sizeof disposition)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION) {
      return false;
    }
  }
  ScopedHandle file(CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
  if (!file.valid())
    return false;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
    return false;
  const DWORD attributes = basic.FileAttributes;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    // Zero times leave the times as they are; zero attributes would too, hence NORMAL.
    FILE_BASIC_INFO cleared{};
    const DWORD rest = attributes & ~FILE_ATTRIBUTE_READONLY;
    cleared.FileAttributes = rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &cleared, sizeof cleared)) {
      return false;
    }
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    return true;  // the name goes when the handle closes, just below
  }
  if (read_only) {
    FILE_BASIC_INFO restored{};
    restored.FileAttributes = attributes;
    SetFileInformationByHandle(file.get(), FileBasicInfo, &restored, sizeof restored);
  }
  return false;
}

// The system's temporary folder: GetTempPath2W (newer systems) gives SYSTEM's processes their
// own folder; elsewhere it answers as GetTempPathW does.
Path system_temp_directory() {
  using GetTempPath2W_t = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get_temp_path2 = reinterpret_cast<GetTempPath2W_t>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = get_temp_path2 != nullptr ? get_temp_path2(size, buffer.data())
                                                   : GetTempPathW(size, buffer.data());
    if (length == 0)
      return Path();
    if (length < buffer.size()) {
      buffer.resize(length);
      return path_from_wide(buffer);
    }
    buffer.resize(length);
  }
}

class WindowsFileSystem final : public FileSystem {
 public:
  bool is_regular_file(const Path& path) const override { return kind_of(path) == Kind::kFile; }

  bool is_directory(const Path& path) const override { return kind_of(path) == Kind::kDirectory; }

  OsResult<Path> canonical(const Path& path) const override {
    auto name = system_path(path);
    if (!name)
      return std::unexpected(name.error());
    ScopedHandle file(open_for_attributes(*name, 0));
    if (!file)
      return std::unexpected(OsError::last());
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0)
        return std::unexpected(OsError::last());
      // Too small: the length needed, terminating NUL included, comes back.
      if (length < buffer.size()) {
        buffer.resize(length);
        return path_from_wide(buffer);
      }
      buffer.resize(length);
    }
  }

  Path temp_directory() const override { return system_temp_directory(); }

  OsResult<std::unique_ptr<InputFile>> open_for_reading(const Path& path) const override {
    auto file = open_file(path, GENERIC_READ, OPEN_EXISTING);
    if (!file)
      return std::unexpected(file.error());
    return std::make_unique<WindowsInputFile>(*std::move(file));
  }

  OsResult<std::unique_ptr<OutputFile>> create_or_truncate(const Path& path) const override {
    auto file = open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!file)
      return std::unexpected(file.error());
    return std::make_unique<WindowsOutputFile>(*std::move(file));
  }

  OsResult<void> rename_replacing(const Path& from, const Path& to) const override {
    auto source = system_path(from);
    if (!source)
      return std::unexpected(source.error());
    auto target = system_path(to);
    if (!target)
      return std::unexpected(target.error());
    // Write-through: the call returns once the rename is on the disk.
    if (!MoveFileExW(source->c_str(), target->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return std::unexpected(OsError::last());
    }
    return {};
  }

  OsResult<void> create_directory(const Path& path) const override {
    auto name = system_path(path);
    if (!name)
      return std::unexpected(name.error());
    if (!CreateDirectoryW(name->c_str(), nullptr))
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<void> remove_file(const Path& path) const override {
    auto name = system_path(path);
    if (!name)
      return std::unexpected(name.error());
    if (DeleteFileW(name->c_str()))
      return {};
    const OsError refusal = OsError::last();
    if (refusal.is_access_denied() && remove_refused_file(*name))
      return {};
    return std::unexpected(refusal);
  }
};

}  // namespace

const FileSystem& system_file_system() {
  static const WindowsFileSystem files;
  return files;
}

}  // namespace tulvo::platform
