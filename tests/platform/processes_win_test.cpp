/*
 * Checks the Windows process layer by starting the test child program, often copied under another
 * name or into another folder, and comparing what it writes to a file against what was sent. The
 * child writes its output file last, so each test waits on wait_for_file before reading, and
 * split_at_nul turns the NUL-ended records back into strings. Snapshot lookups go through
 * ids_named, which compares names without regard to ASCII case, so the termination test can find
 * its copies by file name alone.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "base/text.h"
#include "platform/file.h"
#include "platform/processes.h"
#include "platform/wide_win.h"
#include "test_child_win.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

using testing::split_at_nul;
using testing::TempDir;
using testing::wait_for_file;

Path child_program() {
  return testing::test_child_program();
}

// Collects the ids of every process in one fresh snapshot whose name matches without regard to
// ASCII case; an empty vector means none matched.
std::vector<std::uint32_t> ids_named(std::string_view name) {
  std::vector<std::uint32_t> ids;
  for (const auto& entry : system_processes().snapshot()) {
    if (equal_ignoring_ascii_case(entry.name, name))
      ids.push_back(entry.id);
  }
  return ids;
}

TEST(ProcessesWin, AProgramReadsBackExactlyItsArguments) {
  TempDir dir;
  const Path out = dir.path("args.bin");
  // Each entry tests a quoting rule: empty text, embedded quotes, backslash runs before a quote or
  // at the end, a UNC prefix, control characters, shell metacharacters and non-ASCII text; the
  // empty entry must survive as its own argument rather than vanish.
  const std::vector<std::string> args = {
      "plain",
      "with spaces",
      "",
      "say \"hi\"",
      "\"",
      "trailing\\",
      "C:\\Program Files\\",
      "ends in two\\\\",
      "back\\\"slash quote",
      "\\\\server\\share",
      "tab\tand\nline",
      "&|<>^%PATH%",
      "Игры s&box",
  };
  // The first two arguments select the child's echo mode and its output file; only what follows
  // them is echoed, so both files must hold exactly args.
  std::vector<std::string> command = {"echo", out.native()};
  command.insert(command.end(), args.begin(), args.end());
  const auto started = system_processes().start(child_program(), command);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  ASSERT_TRUE(wait_for_file(out)) << "the child wrote nothing";
  // As the C runtime of the program parses them, and as CommandLineToArgvW does.
  EXPECT_EQ(split_at_nul(system_file_system().read_whole_file(out).value()), args);
  // The .shell file holds the same arguments as split by CommandLineToArgvW, so both parsers must
  // agree with the quoting that start produced.
  EXPECT_EQ(
      split_at_nul(
          system_file_system().read_whole_file(Path::from_text(out.native() + ".shell")).value()),
      args);
}

TEST(ProcessesWin, AProgramInAFolderWithSpacesStartsWithoutArguments) {
  TempDir dir;
  ASSERT_TRUE(system_file_system().create_directories(dir.path("Steam Folder")).has_value());
  const Path program = dir.path("Steam Folder\\steam.exe");
  ASSERT_TRUE(CopyFileW(to_wide(child_program().native()).c_str(),
                        to_wide(program.native()).c_str(), FALSE));
  const Path out = dir.path("out");
  // With only the mode and the output file, echo writes no records, so an empty file shows the
  // space in the folder name produced no stray arguments.
  ASSERT_TRUE(system_processes().start(program, {"echo", out.native()}).has_value());
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(system_file_system().read_whole_file(out).value(), "");
}

TEST(ProcessesWin, TheProgramGetsTheCallersCurrentFolderAndEnvironment) {
  TempDir dir;
  ASSERT_TRUE(system_file_system().create_directories(dir.path("game")).has_value());
  ASSERT_TRUE(system_file_system().create_directories(dir.path("caller")).has_value());
  const Path program = dir.path("game\\sbox.exe");
  ASSERT_TRUE(CopyFileW(to_wide(child_program().native()).c_str(),
                        to_wide(program.native()).c_str(), FALSE));
  // The caller's folder and variable are put back before any ASSERT on the result, because a
  // failed ASSERT returns early and would leave this process in the caller folder.
  std::wstring previous(MAX_PATH, L'\0');
  previous.resize(GetCurrentDirectoryW(MAX_PATH, previous.data()));
  ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir.path("caller").native()).c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"TULVO_TEST_VALUE", L"from the caller"));
  const Path out = dir.path("where.bin");
  const auto started =
      system_processes().start(program, {"where", out.native(), "TULVO_TEST_VALUE"});
  // Removing the variable right after start shows the child received the environment as it stood
  // at start time.
  SetEnvironmentVariableW(L"TULVO_TEST_VALUE", nullptr);
  SetCurrentDirectoryW(previous.c_str());
  ASSERT_TRUE(started.has_value()) << started.error().text();
  ASSERT_TRUE(wait_for_file(out)) << "the child wrote nothing";
  const auto found = split_at_nul(system_file_system().read_whole_file(out).value());
  ASSERT_EQ(found.size(), 2u);
  // The system may report the folder in different letter case, so it is compared without regard to
  // ASCII case.
  EXPECT_TRUE(equal_ignoring_ascii_case(found[0], dir.path("caller").native())) << found[0];
  EXPECT_EQ(found[1], "from the caller");
}

TEST(ProcessesWin, AMissingProgramIsTheSystemsError) {
  TempDir dir;
  // The program path lies in an empty temporary folder, so start must fail and carry the system's
  // code at the end of its text.
  const auto started = system_processes().start(dir.path("sbox.exe"), {"-x"});
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().text().ends_with(" (os error 2)")) << started.error().text();
  // An argument holding a NUL byte cannot be placed on a command line, so start must refuse it
  // instead of cutting it short.
  const auto nul = system_processes().start(child_program(), {std::string("a\0b", 3)});
  EXPECT_FALSE(nul.has_value());
}

TEST(ProcessesWin, TheSnapshotListsThisProcessByItsFileName) {
  const auto snapshot = system_processes().snapshot();
  const auto self = std::find_if(snapshot.begin(), snapshot.end(), [](const ProcessEntry& e) {
    return e.id == GetCurrentProcessId();
  });
  ASSERT_NE(self, snapshot.end());
  // The snapshot names the process by its executable's file name alone, not its full path.
  EXPECT_TRUE(equal_ignoring_ascii_case(self->name, "platform_processes_win_test.exe"))
      << self->name;
}

TEST(ProcessesWin, TerminatesTwoProcessesNamedSboxExe) {
  TempDir dir;
  const Path program = dir.path("sbox.exe");
  ASSERT_TRUE(CopyFileW(to_wide(child_program().native()).c_str(),
                        to_wide(program.native()).c_str(), FALSE));
  ASSERT_TRUE(system_processes().start(program, {"sleep"}).has_value());
  ASSERT_TRUE(system_processes().start(program, {"sleep"}).has_value());

  std::vector<std::uint32_t> ids;
  // Started processes may not appear at once, so the snapshot is retried up to 100 times 50 ms
  // apart, about five seconds, stopping as soon as two copies are seen.
  for (int i = 0; i < 100 && ids.size() < 2; ++i) {
    // Upper case here and lower case below both match the copy named sbox.exe, since ids_named
    // ignores ASCII case.
    ids = ids_named("SBOX.EXE");
    if (ids.size() < 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(ids.size(), 2u);
  for (const std::uint32_t id : ids)
    EXPECT_TRUE(system_processes().terminate(id)) << id;
  // Each termination waited for the process to end, so no new snapshot shows them.
  EXPECT_TRUE(ids_named("sbox.exe").empty());
  EXPECT_FALSE(system_processes().terminate(0xFFFFFFF0));  // no such process
}

}  // namespace
}  // namespace tulvo::platform
