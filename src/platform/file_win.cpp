#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileDispositionInfoEx (Windows 10 1607 and later), which mingw-w64's headers hide behind a
// version test that no _WIN32_WINNT value passes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// One system call takes at most this many bytes.
constexpr std::size_t kMaxChunk = 1u << 30;

OsResult<void> close_handle(std::intptr_t handle) {
  if (!CloseHandle(handle_of(handle)))
    return std::unexpected(OsError::last());
  return {};
}

// Takes the handle out of a file object, leaving the object closed.
std::intptr_t take_handle(std::intptr_t& handle) {
  return std::exchange(handle, kClosed);
}

// Closes the handle that a file object holds, if any, dropping the error.
void close_quietly(std::intptr_t& handle) {
  if (handle != kClosed)
    (void)close_handle(take_handle(handle));
}

// Closes a handle when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid())
      CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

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

}  // namespace

// --- OutputFile ---

OsResult<OutputFile> OutputFile::create_or_truncate(const Path& path) {
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  const HANDLE handle = CreateFileW(name->c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(OsError::last());
  return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(take_handle(other.handle_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close_quietly(handle_);
    handle_ = take_handle(other.handle_);
  }
  return *this;
}

OutputFile::~OutputFile() {
  close_quietly(handle_);
}

OsResult<void> OutputFile::write_all(std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(data.size(), kMaxChunk));
    DWORD written = 0;
    if (!WriteFile(handle_of(handle_), data.data(), chunk, &written, nullptr)) {
      return std::unexpected(OsError::last());
    }
    if (written == 0)
      return std::unexpected(OsError::other("failed to write whole buffer"));
    data.remove_prefix(written);
  }
  return {};
}

OsResult<void> OutputFile::flush_to_disk() {
  if (!FlushFileBuffers(handle_of(handle_)))
    return std::unexpected(OsError::last());
  return {};
}

OsResult<void> OutputFile::close() {
  return close_handle(take_handle(handle_));
}

// --- InputFile ---

OsResult<InputFile> InputFile::open(const Path& path) {
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  const HANDLE handle = CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(OsError::last());
  return InputFile(reinterpret_cast<std::intptr_t>(handle));
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(take_handle(other.handle_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close_quietly(handle_);
    handle_ = take_handle(other.handle_);
  }
  return *this;
}

InputFile::~InputFile() {
  close_quietly(handle_);
}

OsResult<std::size_t> InputFile::read(std::span<char> buffer) {
  const DWORD chunk = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
  DWORD got = 0;
  if (!ReadFile(handle_of(handle_), buffer.data(), chunk, &got, nullptr)) {
    // The writing end of a pipe has closed: the end of the data.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
      return 0;
    return std::unexpected(OsError::last());
  }
  return got;
}

OsResult<void> InputFile::seek(std::uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_of(handle_), distance, nullptr, FILE_BEGIN)) {
    return std::unexpected(OsError::last());
  }
  return {};
}

OsResult<std::uint64_t> InputFile::size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(handle_), &size))
    return std::unexpected(OsError::last());
  return static_cast<std::uint64_t>(size.QuadPart);
}

// --- Folder and file operations ---

OsResult<void> rename_replacing(const Path& from, const Path& to) {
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

bool is_regular_file(const Path& path) {
  return kind_of(path) == Kind::kFile;
}

bool is_directory(const Path& path) {
  return kind_of(path) == Kind::kDirectory;
}

OsResult<void> create_directories(const Path& path) {
  if (path.empty() || is_directory(path))
    return {};
  if (auto parent = path.parent()) {
    if (auto made = create_directories(*parent); !made)
      return made;
  }
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  if (!CreateDirectoryW(name->c_str(), nullptr)) {
    const OsError error = OsError::last();
    if (is_directory(path))
      return {};  // made meanwhile, or a trailing "." or ".."
    return std::unexpected(error);
  }
  return {};
}

namespace {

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

}  // namespace

OsResult<void> remove_file(const Path& path) {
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

OsResult<Path> canonical(const Path& path) {
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  ScopedHandle file(open_for_attributes(*name, 0));
  if (!file.valid())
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

Path temp_directory() {
  // GetTempPath2W (newer systems) gives SYSTEM's processes their own folder; elsewhere it
  // answers as GetTempPathW does.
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

}  // namespace tulvo::platform
