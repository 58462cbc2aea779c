// A child program for the Windows tests of program start, termination and the opener.
//   tulvo_test_child echo FILE ARG...   writes each ARG to FILE as the C runtime parsed it,
//                                       and to FILE.shell as CommandLineToArgvW parsed it,
//                                       UTF-8, each followed by a NUL
//   tulvo_test_child sleep              waits (at most a minute) to be terminated
//   tulvo_test_child where FILE NAME    writes its current folder and the value of the
//                                       environment variable NAME to FILE, as "echo" does
//   tulvo_test_child lock-folder FOLDER READY STOP
//                                       holds FOLDER (FileSystem::try_lock_folder), makes the
//                                       file READY, and once the file STOP exists ends without
//                                       releasing the hold, as a process that is killed
//   tulvo_test_child lock-file PATH READY GO
//                                       opens PATH locked (FileSystem::open_locked), writes to
//                                       it, makes READY, and once GO exists deletes the name
//                                       and ends
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "platform/file.h"
#include "platform/wide_win.h"

namespace {

using tulvo::platform::path_from_wide;
using tulvo::platform::system_file_system;

// Makes an empty file.
bool touch(const wchar_t* file) {
  const HANDLE handle =
      CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  return true;
}

// Waits at most a minute for the file to exist.
bool wait_for(const wchar_t* file) {
  for (int i = 0; i < 1200; ++i) {
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES)
      return true;
    Sleep(50);
  }
  return false;
}

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

bool write_args(const std::wstring& file, int first, int count, wchar_t** args) {
  std::string data;
  for (int i = first; i < count; ++i) {
    data += utf8(args[i]);
    data.push_back('\0');
  }
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
      written == data.size();
  CloseHandle(handle);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"sleep") {
    Sleep(60 * 1000);
    return 0;
  }
  if (argc == 4 && std::wstring(argv[1]) == L"where") {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    std::wstring value(GetEnvironmentVariableW(argv[3], nullptr, 0), L'\0');
    value.resize(GetEnvironmentVariableW(argv[3], value.data(), static_cast<DWORD>(value.size())));
    wchar_t* found[] = {folder.data(), value.data()};
    const std::wstring file = argv[2];
    const bool ok = write_args(file + L".tmp", 0, 2, found) &&
                    MoveFileExW((file + L".tmp").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    return ok ? 0 : 4;
  }
  if (argc == 5 && std::wstring(argv[1]) == L"lock-folder") {
    auto lock = system_file_system().try_lock_folder(path_from_wide(argv[2]));
    if (!lock || !*lock || !touch(argv[3]))
      return 5;
    wait_for(argv[4]);
    ExitProcess(0);  // the hold is never released: the system must drop it
  }
  if (argc == 5 && std::wstring(argv[1]) == L"lock-file") {
    auto file = system_file_system().open_locked(path_from_wide(argv[2]));
    if (!file || !(*file)->write_all("the child's") || !touch(argv[3]))
      return 5;
    wait_for(argv[4]);
    return (*file)->remove() ? 0 : 6;
  }
  if (argc >= 3 && std::wstring(argv[1]) == L"echo") {
    int shell_count = 0;
    wchar_t** shell_args = CommandLineToArgvW(GetCommandLineW(), &shell_count);
    if (shell_args == nullptr)
      return 3;
    const std::wstring file = argv[2];
    const bool ok = write_args(file + L".tmp", 3, argc, argv) &&
                    write_args(file + L".shell", 3, shell_count, shell_args) &&
                    MoveFileExW((file + L".tmp").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    LocalFree(shell_args);
    return ok ? 0 : 4;
  }
  return 2;
}
