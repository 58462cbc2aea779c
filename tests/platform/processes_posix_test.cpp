// The system's processes on POSIX, with copies of a stand-in program under names of their own.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/echo_program.h"
#include "platform/processes.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

using tulvo::testing::echoed_arguments;
using tulvo::testing::make_echo_stay;
using tulvo::testing::place_echo_program;
using tulvo::testing::process_ids_named;
using tulvo::testing::release_staying_copies;
using tulvo::testing::TempDir;

// True once /proc no longer has the process (ended and collected), waiting at most 10 s.
bool disappears(std::uint32_t id) {
  // Polls every 5 ms until the deadline; false means the process was still listed after 10 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A zombie keeps its /proc entry, so the entry is gone only once the process has ended and been
  // reaped.
  while (std::filesystem::exists("/proc/" + std::to_string(id))) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class SystemProcesses : public ::testing::Test {
 protected:
  // Runs after every test, passed or failed, on the test's own folder.
  void TearDown() override { release_staying_copies(temp.fs()); }

  // A unique name per test run, so that nothing else on the machine is touched.
  const std::string name = "tulvo-echo-program-" + std::to_string(::getpid()) + ".exe";
  TempDir temp;
};

TEST_F(SystemProcesses, StartHandsEachArgumentOverAsOneItem) {
  // The folder name holds spaces and '&', so the path must not pass through any shell splitting.
  const auto program = temp.fs() / "folder with spaces & more" / name;
  place_echo_program(program);
  const auto args = tulvo::testing::awkward_arguments();
  ASSERT_TRUE(system_processes().start(Path::from_native(program.string()), args));
  EXPECT_EQ(echoed_arguments(program), args);
}

TEST_F(SystemProcesses, StartPassesNoDescriptorBeyondTheStandardOnes) {
  const auto program = temp.fs() / name;
  place_echo_program(program);
  // Opened while start() runs, so only start's own handling can keep it from the child.
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaky, 0);
  const auto started = system_processes().start(Path::from_native(program.string()), {});
  ::close(leaky);
  // leaky is closed before the assertions, so a failed ASSERT does not leave it open.
  ASSERT_TRUE(started);
  ASSERT_TRUE(echoed_arguments(program));
  // The echo program's .fds file must list only 0, 1 and 2.
  EXPECT_EQ(temp.read(name + ".fds"), "0\n1\n2\n");
}

// Exec errors come back as the system's text with errno: ENOENT (2) for a missing file and for the
// empty path, EACCES (13) for a plain text file.
TEST_F(SystemProcesses, StartReportsTheSystemError) {
  temp.write("not-a-program", "text");
  struct Case {
    Path program;
    std::string error;
  } const cases[] = {
      {temp.path("missing"), "No such file or directory (os error 2)"},
      {Path::from_text(""), "No such file or directory (os error 2)"},
      {temp.path("not-a-program"), "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    const auto started = system_processes().start(c.program, {"x"});
    ASSERT_FALSE(started) << c.program.native();
    EXPECT_EQ(started.error().text(), c.error) << c.program.native();
  }
}

TEST_F(SystemProcesses, StartRefusesWhatCannotReachTheProgramUnchanged) {
  // The system cuts every item at its first NUL: another program, or shortened arguments.
  const auto program = temp.fs() / name;
  place_echo_program(program);
  // "\0.ignored" is 9 bytes; exec would read only up to the NUL and run the real program, so start
  // must refuse the path.
  const Path cut = Path::from_native(program.string() + std::string("\0.ignored", 9));
  const std::vector<std::string> nul_inside = {"a", std::string("b\0c", 3)};
  // Both a cut program path and a NUL inside an argument must fail with EINVAL, and no .args file
  // may show that the program ran.
  for (const auto& [path, args] : {std::pair{cut, std::vector<std::string>{}},
                                   std::pair{Path::from_native(program.string()), nul_inside}}) {
    const auto started = system_processes().start(path, args);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text(), "Invalid argument (os error 22)");
  }
  EXPECT_FALSE(std::filesystem::exists(program.string() + ".args"));
}

TEST_F(SystemProcesses, ListsTheWholeProgramNameAndTerminates) {
  // Linux keeps only 15 characters as a process's short name, so this name can be found only
  // through the full program name.
  ASSERT_GT(name.size(), 15u);  // longer than the kernel's own process name
  const auto program = temp.fs() / name;
  place_echo_program(program);
  make_echo_stay(program);
  ASSERT_TRUE(system_processes().start(Path::from_native(program.string()), {}));
  ASSERT_TRUE(echoed_arguments(program));

  const auto ids = process_ids_named(name);
  ASSERT_EQ(ids.size(), 1u);
  // terminate succeeds, and the process is gone from the list and from /proc once it returns.
  EXPECT_TRUE(system_processes().terminate(ids[0]));
  EXPECT_THAT(process_ids_named(name), ::testing::IsEmpty());  // ended before terminate returned
  EXPECT_TRUE(disappears(ids[0]));  // and collected: no zombie stays behind
  // A second terminate on the now unused id reports failure.
  EXPECT_FALSE(system_processes().terminate(ids[0]));
}

TEST_F(SystemProcesses, ListsAProgramWhoseFileWasDeletedByItsName) {
  const auto program = temp.fs() / name;
  place_echo_program(program);
  make_echo_stay(program);
  ASSERT_TRUE(system_processes().start(Path::from_native(program.string()), {}));
  ASSERT_TRUE(echoed_arguments(program));
  // Deleting the file after start must not hide the running process from a lookup by name.
  std::filesystem::remove(program);
  const auto ids = process_ids_named(name);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(system_processes().terminate(ids[0]));
}

TEST_F(SystemProcesses, SnapshotLeavesOutEndedProcessesNotYetCollected) {
  // The child exits at once and is not waited for, so it stays a zombie.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    ::_exit(0);
  const std::string stat = "/proc/" + std::to_string(child) + "/stat";
  std::string state;
  // Reads /proc/<child>/stat for up to 2000 tries about 1 ms apart; the state letter follows the
  // closing parenthesis of the name, hence ") Z ".
  for (int i = 0; i < 2000 && state.find(") Z ") == std::string::npos; ++i) {
    std::ifstream in(stat);
    std::getline(in, state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(state.find(") Z "), std::string::npos) << state;
  std::vector<std::uint32_t> ids;
  for (const ProcessEntry& process : system_processes().snapshot())
    ids.push_back(process.id);
  // The zombie is still in /proc, yet snapshot must leave it out.
  EXPECT_THAT(ids, ::testing::Not(::testing::Contains(static_cast<std::uint32_t>(child))));
  ::waitpid(child, nullptr, 0);
}

TEST_F(SystemProcesses, TerminateRefusesIdsThatNameNoProcess) {
  // kill() would read these as this process group or all processes.
  for (std::uint32_t id : {0u, static_cast<std::uint32_t>(INT_MAX) + 1u, 0xFFFFFFFFu}) {
    // As a pid, INT_MAX + 1 wraps to INT_MIN and 0xFFFFFFFF to -1, both negative, and 0 is this
    // process group; each must be refused.
    EXPECT_FALSE(system_processes().terminate(id)) << id;
  }
}

TEST_F(SystemProcesses, SnapshotListsThisProcess) {
  // This test binary's own file name is taken from /proc/self/exe.
  const auto self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_THAT(process_ids_named(self), ::testing::Contains(static_cast<std::uint32_t>(::getpid())));
}

}  // namespace
}  // namespace tulvo::platform
