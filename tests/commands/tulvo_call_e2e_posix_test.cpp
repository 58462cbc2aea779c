// The command caller's launch_game and close_game run as a program with real processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_testing.h"
#include "game/echo_program.h"
#include "testing/temp_dir.h"
#include "tool_run.h"

namespace tulvo::commands {
namespace {

using ::testing::ElementsAre;
using testing::json_string;
using testing::run_tool;
using testing::ToolRun;
using tulvo::testing::TempDir;

class TulvoCall : public ::testing::Test {
 protected:
  ToolRun tool(const std::vector<std::string>& args) { return run_tool(args, tmp_.fs()); }

  TempDir tmp_;
};

// The id of the running process whose program is `program`, waiting for it to appear.
std::optional<pid_t> process_of(const std::filesystem::path& program) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::error_code error;
      const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
      if (!error && exe == program)
        return static_cast<pid_t>(std::stoi(entry.path().filename()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Gone, or ended and waiting to be collected.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() &&
         (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

TEST_F(TulvoCall, LaunchGameStartsSboxAndCloseGameEndsIt) {
  TempDir game;
  const std::filesystem::path program = game.fs() / "sbox.exe";
  tulvo::testing::place_echo_program(program);
  tulvo::testing::make_echo_stay(program);

  const ToolRun launched = tool(
      {"launch_game", "{\"request\":{\"gamePath\":" + json_string(game.path().native()) +
                          ",\"args\":[\"-x\",\"two words\",\"\"],\"steamUri\":\"steam://x\"}}"});
  EXPECT_EQ(launched.status, 0) << launched.out << launched.err;
  EXPECT_EQ(launched.out, "null\n");
  EXPECT_THAT(tulvo::testing::echoed_arguments(program).value_or(std::vector<std::string>{}),
              ElementsAre("-x", "two words", ""));
  const std::optional<pid_t> pid = process_of(program);
  ASSERT_TRUE(pid.has_value()) << "the started sbox.exe is not running";

  const ToolRun closed = tool({"close_game"});
  EXPECT_EQ(closed.status, 0) << closed.out;
  EXPECT_EQ(closed.out, "null\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!has_ended(*pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(has_ended(*pid));
  if (!has_ended(*pid))
    ::kill(*pid, SIGKILL);

  const ToolRun nothing_left = tool({"close_game"});
  EXPECT_EQ(nothing_left.status, 1);
  EXPECT_EQ(nothing_left.out, "\"s&box не запущен\"\n");
}

}  // namespace
}  // namespace tulvo::commands
