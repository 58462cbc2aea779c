// A child program for the Windows tests of program start, termination and the opener.
//   tulvo_test_child echo FILE ARG...   writes each ARG to FILE as the C runtime parsed it,
//                                       and to FILE.shell as CommandLineToArgvW parsed it,
//                                       UTF-8, each followed by a NUL
//   tulvo_test_child sleep              waits (at most a minute) to be terminated
//   tulvo_test_child where FILE NAME    writes its current folder and the value of the
//                                       environment variable NAME to FILE, as "echo" does
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

namespace {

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
