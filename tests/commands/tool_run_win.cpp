/*
 * Runs tulvo-call on Windows as a child process and collects its exit status and output. The
 * command line is built from TULVO_CALL and the arguments by platform::windows_command_line, then
 * widened. The child gets this process's environment with TMP replaced by `tmpdir`, and its
 * standard output and error go to inheritable files tool.out and tool.err in that folder. After
 * waiting up to kCallTimeoutMs, killing the child on timeout, both files are read back with "\r\n"
 * turned into "\n" so expectations match other systems. The file names are fixed, so each call in
 * a given `tmpdir` overwrites the last call's files.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/command_line.h"
#include "platform/wide_win.h"
#include "tool_run.h"

namespace tulvo::commands::testing {
namespace {

// How long one call may take before the test gives up on it.
constexpr DWORD kCallTimeoutMs = 120'000;

// The file's text, its line breaks (the C runtime writes "\r\n" to a text stream) as "\n".
std::string read_text(const std::filesystem::path& file) {
  // Read in binary so the "\r\n" pairs stay visible to the loop below.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  std::string text = contents.str();
  std::string lines;
  // A '\r' is dropped only when a '\n' follows it, so "a\r\nb\r" becomes "a\nb\r".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      lines += text[i];
  }
  return lines;
}

// A file for the child's output, which it inherits.
HANDLE output_file(const std::filesystem::path& file) {
  // The handle is made inheritable so the child receives it when CreateProcessW is called with
  // bInheritHandles set to TRUE.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with TMP naming `tmpdir`, as a block for CreateProcessW.
std::wstring environment_with_tmp(const std::filesystem::path& tmpdir) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings ending in an empty one, so stepping past each
  // string's NUL stops at that empty string.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Windows variable names ignore case, so the comparison drops "Tmp=" and "tmp=" as well.
    if (text.size() < 4 || _wcsnicmp(entry, L"TMP=", 4) != 0)
      block.append(text).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  block.append(L"TMP=").append(tmpdir.native()).push_back(L'\0');
  // The extra NUL is the empty string that ends the block.
  block.push_back(L'\0');
  return block;
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir) {
  ToolRun run;
  // CreateProcessW may write into its command-line buffer, so it gets a modifiable wide string
  // through data().
  std::wstring command_line = platform::to_wide(platform::windows_command_line(TULVO_CALL, args));
  std::wstring environment = environment_with_tmp(tmpdir);
  HANDLE out = output_file(tmpdir / "tool.out");
  HANDLE err = output_file(tmpdir / "tool.err");
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make the output files in " << tmpdir;
    return run;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The child shares this process's standard input.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
  // Read at once, before the CloseHandle calls below can change the last error.
  const DWORD start_error = GetLastError();
  // Closing the parent's copies leaves the child holding the only handles to the output files.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    ADD_FAILURE() << "cannot start " << TULVO_CALL << ": error " << start_error;
    return run;
  }
  // On timeout the child is ended with code 1 and awaited so its files are complete, but
  // run.status stays -1.
  if (WaitForSingleObject(process.hProcess, kCallTimeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "tulvo-call did not end within " << kCallTimeoutMs << " ms";
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.status = static_cast<int>(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Read only after the child has ended and every handle to the files is closed, so all its output
  // is there.
  run.out = read_text(tmpdir / "tool.out");
  run.err = read_text(tmpdir / "tool.err");
  return run;
}

}  // namespace tulvo::commands::testing
