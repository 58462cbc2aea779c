// The Windows launcher program itself: a windowed program (no console of its own) whose
// start-up, without the web view that this build lacks, ends with status 101 and the entry's
// text on the standard error stream that it was given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/handle_win.h"
#include "platform/wide_win.h"
#include "testing/own_program_win.h"

namespace tulvo::shell {
namespace {

using platform::ScopedHandle;

// The program, built in the tree's src/ folder, two levels above this test's own.
std::wstring launcher_program() {
  std::wstring self = tulvo::testing::own_program_path();
  for (int level = 0; level < 3; ++level)
    self.resize(self.find_last_of(L"\\/"));
  return self + L"\\src\\tirnel-tulvo-launcher.exe";
}

// The subsystem that the program's PE header names.
WORD subsystem_of(const std::wstring& program) {
  const ScopedHandle file(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  if (!file)
    return 0;
  IMAGE_DOS_HEADER dos{};
  DWORD got = 0;
  if (!ReadFile(file.get(), &dos, sizeof dos, &got, nullptr) || got != sizeof dos)
    return 0;
  LARGE_INTEGER at{};
  at.QuadPart = dos.e_lfanew;
  IMAGE_NT_HEADERS64 nt{};
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
      !ReadFile(file.get(), &nt, sizeof nt, &got, nullptr) || got != sizeof nt) {
    return 0;
  }
  return nt.OptionalHeader.Subsystem;
}

struct Finished {
  DWORD status = 0;
  std::string error_output;
};

// Runs the program with its standard error on a pipe, and waits at most a minute for its end.
Finished run_with_error_output(const std::wstring& program) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  const ScopedHandle reader(read_end);
  ScopedHandle writer(write_end);
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writer.get();
  startup.hStdError = writer.get();
  PROCESS_INFORMATION info{};
  std::wstring command_line = L"\"" + program + L"\"";
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start the launcher: error " << GetLastError();
    return {};
  }
  const ScopedHandle process(info.hProcess);
  const ScopedHandle thread(info.hThread);
  writer.reset();  // the child holds the only writing end now: the pipe ends with it

  Finished finished;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    finished.error_output.append(buffer, got);
  EXPECT_EQ(WaitForSingleObject(process.get(), 60'000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.get(), &finished.status);
  return finished;
}

TEST(LauncherProgram, IsAWindowedProgram) {
  EXPECT_EQ(subsystem_of(launcher_program()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(LauncherProgram, StartUpWithoutTheWebViewEndsWithStatus101AndSaysWhy) {
  const Finished finished = run_with_error_output(launcher_program());
  EXPECT_EQ(finished.status, 101u);
  EXPECT_THAT(finished.error_output,
              ::testing::StartsWith("failed to run Tirnel Tulvo launcher: the Windows web view is "
                                    "not part of this build"));
  EXPECT_TRUE(finished.error_output.ends_with("\n")) << finished.error_output;
}

}  // namespace
}  // namespace tulvo::shell
