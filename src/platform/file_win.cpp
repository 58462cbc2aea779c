#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/file.h"
#include "platform/handle_win.h"
#include "platform/sha256.h"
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

// Errors of a name that leads nowhere: the kind test finds nothing there.
bool names_nothing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return true;
    default:
      return false;
  }
}

// What the path names once links are followed.
OsResult<FileKind> kind_of(const Path& path) {
  auto name = system_path(path);
  if (!name)
    return std::unexpected(name.error());
  ScopedHandle file(open_for_attributes(*name, 0));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (names_nothing(error))
      return FileKind::kMissing;
    if (error != ERROR_SHARING_VIOLATION)
      return std::unexpected(OsError::from_code(static_cast<int>(error)));
    // A few system files cannot be opened even for their attributes; they are no links.
    const DWORD attributes = GetFileAttributesW(name->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return FileKind::kMissing;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory : FileKind::kFile;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info))
    return std::unexpected(OsError::last());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return FileKind::kDirectory;
  // Devices such as NUL and CON open too; only a file on a disk is a regular file.
  return GetFileType(file.get()) == FILE_TYPE_DISK ? FileKind::kFile : FileKind::kOther;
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

OsResult<void> write_all_to(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(data.size(), kMaxChunk));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr))
      return std::unexpected(OsError::last());
    if (written == 0)
      return std::unexpected(OsError::other("failed to write whole buffer"));
    data.remove_prefix(written);
  }
  return {};
}

OsResult<std::size_t> read_from(HANDLE file, std::span<char> buffer) {
  const DWORD chunk = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
  DWORD got = 0;
  if (!ReadFile(file, buffer.data(), chunk, &got, nullptr)) {
    // The writing end of a pipe has closed: the end of the data.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
      return 0;
    return std::unexpected(OsError::last());
  }
  return got;
}

OsResult<void> seek_to(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, distance, nullptr, FILE_BEGIN))
    return std::unexpected(OsError::last());
  return {};
}

OsResult<std::uint64_t> size_of(HANDLE file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return std::unexpected(OsError::last());
  return static_cast<std::uint64_t>(size.QuadPart);
}

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(ScopedHandle file) : file_(std::move(file)) {}

  OsResult<void> write_all(std::string_view data) override {
    return write_all_to(file_.get(), data);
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
    return read_from(file_.get(), buffer);
  }
  OsResult<void> seek(std::uint64_t offset) override { return seek_to(file_.get(), offset); }
  OsResult<std::uint64_t> size() override { return size_of(file_.get()); }

 private:
  ScopedHandle file_;
};

// How often open_locked opens a file again because the name no longer led to the file it had
// locked, before it gives up: once per holder that deleted the name is the most a waiter
// needs, and a file system whose files never match their names would keep it going for ever.
constexpr int kMaxLockAttempts = 64;
constexpr char kReplacedTooOften[] = "the file was replaced too often while waiting for its lock";

// The byte range that a whole-file lock covers: every offset a file can have.
constexpr DWORD kWholeFileLow = MAXDWORD;
constexpr DWORD kWholeFileHigh = MAXDWORD;

class WindowsLockedFile final : public LockedFile {
 public:
  explicit WindowsLockedFile(ScopedHandle file) : file_(std::move(file)) {}

  ~WindowsLockedFile() override {
    // Closing the handle releases the lock too, but only when the system gets round to it.
    OVERLAPPED start{};
    (void)UnlockFileEx(file_.get(), 0, kWholeFileLow, kWholeFileHigh, &start);
  }

  OsResult<std::size_t> read(std::span<char> buffer) override {
    return read_from(file_.get(), buffer);
  }
  OsResult<void> seek(std::uint64_t offset) override { return seek_to(file_.get(), offset); }
  OsResult<std::uint64_t> size() override { return size_of(file_.get()); }
  OsResult<void> write_all(std::string_view data) override {
    return write_all_to(file_.get(), data);
  }

  OsResult<void> truncate() override {
    if (auto sought = seek_to(file_.get(), 0); !sought)
      return sought;
    if (!SetEndOfFile(file_.get()))
      return std::unexpected(OsError::last());
    return {};
  }

  OsResult<void> remove() override {
    // The name must be free at once for the next opener, which otherwise would find and lock
    // this file again: where the system removes names only when the last handle closes (before
    // Windows 10 1709, on FAT volumes, under Wine), the file is first renamed out of the way.
    // A failed rename still leaves the deletion below.
    (void)rename_aside();
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    if (SetFileInformationByHandle(file_.get(), kFileDispositionInfoEx, &disposition,
                                   sizeof disposition)) {
      return {};
    }
    FILE_DISPOSITION_INFO on_close{};
    on_close.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file_.get(), FileDispositionInfo, &on_close, sizeof on_close))
      return std::unexpected(OsError::last());
    return {};
  }

 private:
  // Renames the file, in its folder, to a name that no other opener looks for.
  bool rename_aside() {
    static std::atomic<unsigned> count = 0;
    const std::wstring name = L"tirnel-deleted-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(count++) + L".tirnel-tmp";
    // FILE_RENAME_INFO ends in the new name; a name without a folder stays in the same folder.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return SetFileInformationByHandle(file_.get(), FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size()));
  }

  ScopedHandle file_;  // closing it releases the lock
};

// The identity of an open file: its volume and its index on the volume.
bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// The names of the folder locks that this process holds: a mutex is the same for every thread
// of the process that waits for it again, so a second hold is refused here.
std::mutex held_names_mutex;
std::set<std::wstring> held_names;

class WindowsFolderLock final : public FolderLock {
 public:
  WindowsFolderLock(ScopedHandle mutex, std::wstring name)
      : mutex_(std::move(mutex)), name_(std::move(name)) {}
  ~WindowsFolderLock() override {
    (void)ReleaseMutex(mutex_.get());
    std::lock_guard lock(held_names_mutex);
    held_names.erase(name_);
  }

 private:
  ScopedHandle mutex_;
  std::wstring name_;
};

// The name of the mutex that stands for a folder: in this session's namespace, derived from
// the folder's canonical path with the ASCII letters in lower case (the system compares names
// without case), hashed to a fixed length.
std::wstring folder_lock_name(const Path& canonical) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const Sha256Digest digest = sha256(ascii_lowercase(canonical.native()));
  std::wstring name = L"Local\\TirnelTulvo-folder-";
  for (std::size_t i = 0; i < 16; ++i) {
    name.push_back(static_cast<wchar_t>(kDigits[digest[i] >> 4]));
    name.push_back(static_cast<wchar_t>(kDigits[digest[i] & 0x0F]));
  }
  return name;
}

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

// Deletes the named file, or the link itself; a file marked read-only too.
OsResult<void> remove_name(const std::wstring& name) {
  if (DeleteFileW(name.c_str()))
    return {};
  const OsError refusal = OsError::last();
  if (refusal.is_access_denied() && remove_refused_file(name))
    return {};
  return std::unexpected(refusal);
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
  OsResult<FileKind> kind(const Path& path) const override { return kind_of(path); }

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

  OsResult<FileIdentity> identity(const Path& path) const override {
    auto name = system_path(path.empty() ? Path::from_native(".") : path);
    if (!name)
      return std::unexpected(name.error());
    ScopedHandle file(open_for_attributes(*name, 0));
    if (!file)
      return std::unexpected(OsError::last());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
      return std::unexpected(OsError::last());
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  OsResult<std::unique_ptr<OutputFile>> create_new(const Path& path) const override {
    // CREATE_NEW refuses every existing name, a link (even a dangling one) included.
    auto file = open_file(path, GENERIC_WRITE, CREATE_NEW);
    if (!file)
      return std::unexpected(file.error());
    return std::make_unique<WindowsOutputFile>(*std::move(file));
  }

  OsResult<void> rename(const Path& from, const Path& to) const override {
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

  OsResult<void> flush_folder(const Path& folder) const override {
    auto name = system_path(folder.empty() ? Path::from_native(".") : folder);
    if (!name)
      return std::unexpected(name.error());
    // A folder is flushed through a handle to it that may write (NTFS flushes its index).
    ScopedHandle handle(CreateFileW(name->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
      return std::unexpected(OsError::last());
    if (!FlushFileBuffers(handle.get())) {
      const DWORD error = GetLastError();
      // A file system that cannot flush a folder promises no more.
      if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER ||
          error == ERROR_NOT_SUPPORTED) {
        return {};
      }
      return std::unexpected(OsError::from_code(static_cast<int>(error)));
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
    return remove_name(*name);
  }

  // The temporary folder is the user's own, but whatever has the name is still never written
  // through: only a regular file with no other name is kept (a left-over of an installation
  // that was killed, or another process's file in use). A link, a second name (hard link) of
  // another file or a folder has its name removed and the file is made anew; where the name
  // may not be removed, nothing is written and that is the failure.
  Expected<std::unique_ptr<LockedFile>, LockedFileError> open_locked(
      const Path& path) const override {
    using Step = LockedFileError::Step;
    const auto failed = [](Step step, OsError cause) {
      return std::unexpected(LockedFileError{step, std::move(cause)});
    };
    auto name = system_path(path);
    if (!name)
      return failed(Step::kOpen, name.error());
    // Removes what has the name; success when it is gone, by us or by another meanwhile.
    const auto take_away = [&]() -> OsResult<void> {
      auto removed = remove_name(*name);
      if (!removed && !removed.error().is_not_found())
        return removed;
      return {};
    };
    for (int attempt = 0; attempt < kMaxLockAttempts; ++attempt) {
      // Not truncated: the file may be another process's, in use under its lock. A link is
      // opened itself, not followed.
      ScopedHandle file(CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!file) {
        // Something that may not be opened for writing (a folder, a file marked read-only) is
        // taken away; when nothing has the name, the file could not be made.
        const OsError opening = OsError::last();
        if (GetFileAttributesW(name->c_str()) == INVALID_FILE_ATTRIBUTES)
          return failed(Step::kOpen, opening);
        if (auto removed = take_away(); !removed)
          return failed(Step::kReplace, removed.error());
        continue;
      }
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(file.get(), &info))
        return failed(Step::kOpen, OsError::last());
      // Deleted by its holder between our open and now: open the name again.
      if (info.nNumberOfLinks == 0)
        continue;
      const DWORD not_plain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
      if ((info.dwFileAttributes & not_plain) != 0 || info.nNumberOfLinks != 1) {
        file.reset();  // closed first: a name still open may not be removed at once
        if (auto removed = take_away(); !removed)
          return failed(Step::kReplace, removed.error());
        continue;
      }
      // Waits: the handle is synchronous.
      OVERLAPPED start{};
      if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, kWholeFileLow, kWholeFileHigh,
                      &start)) {
        return failed(Step::kOpen, OsError::last());
      }
      // The holder before us may have deleted the name, and another opener made a new file of
      // that name: the file locked must be the one the name leads to now.
      ScopedHandle named(open_for_attributes(*name, FILE_FLAG_OPEN_REPARSE_POINT));
      if (named.valid() && same_file(file.get(), named.get()))
        return std::make_unique<WindowsLockedFile>(std::move(file));
      OVERLAPPED unlock{};
      (void)UnlockFileEx(file.get(), 0, kWholeFileLow, kWholeFileHigh, &unlock);
    }
    return failed(Step::kOpen, OsError::other(kReplacedTooOften));
  }

  OsResult<std::unique_ptr<FolderLock>> try_lock_folder(const Path& folder) const override {
    auto canonical_path = canonical(folder);
    if (!canonical_path)
      return std::unexpected(canonical_path.error());
    std::wstring name = folder_lock_name(*canonical_path);
    std::lock_guard lock(held_names_mutex);
    if (held_names.contains(name))
      return nullptr;
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex)
      return std::unexpected(OsError::last());
    switch (WaitForSingleObject(mutex.get(), 0)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder ended without releasing it: ours now
        break;
      case WAIT_TIMEOUT:
        return nullptr;
      default:
        return std::unexpected(OsError::last());
    }
    held_names.insert(name);
    return std::make_unique<WindowsFolderLock>(std::move(mutex), std::move(name));
  }
};

}  // namespace

const FileSystem& system_file_system() {
  static const WindowsFileSystem files;
  return files;
}

}  // namespace tulvo::platform
