// Starting and stopping real programs: copies of a stand-in program named "sbox.exe".
// kill_processes_by_name ends every process of that name on the machine; only this file's
// tests start any.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game/echo_program.h"
#include "game/status.h"
#include "testing/fake_system.h"
#include "testing/temp_dir.h"

namespace tulvo::game {
namespace {

using tulvo::testing::echoed_arguments;
using tulvo::testing::make_echo_stay;
using tulvo::testing::place_echo_program;
using tulvo::testing::process_ids_named;
using tulvo::testing::release_staying_copies;
using tulvo::testing::TempDir;
using tulvo::testing::wait_until_none_named;

class RealProcesses : public ::testing::Test {
 protected:
  // A test ends once every copy it started has ended, so that the next one starts with none.
  void TearDown() override {
    release_staying_copies(temp.fs());
    for (const char* name : {"sbox.exe", "SBOX.EXE"})
      EXPECT_TRUE(wait_until_none_named(name)) << "a copy named " << name << " still runs";
  }

  const platform::System env = tulvo::testing::host_system();
  TempDir temp;
};

TEST_F(RealProcesses, StartGameHandsEachArgumentOverUnchanged) {
  const auto program = temp.fs() / "game" / "sbox.exe";
  place_echo_program(program);
  const std::vector<std::string> args = tulvo::testing::awkward_arguments();
  ASSERT_TRUE(start_game(env, (temp.fs() / "game").string(), args, ""));
  EXPECT_EQ(echoed_arguments(program), args);
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  std::filesystem::remove(program.string() + ".args");
  ASSERT_TRUE(start_game(env, (temp.fs() / "game").string(), {}, ""));
  EXPECT_EQ(echoed_arguments(program), std::vector<std::string>());
}

TEST_F(RealProcesses, ReportsAProgramThatCannotBeStarted) {
  // A folder test passes, but the file is no program this system can run.
  temp.write("game/sbox.exe", "MZ not an executable of this system");
  const auto started = start_game(env, temp.path("game").native(), {}, "");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().text.starts_with("Не удалось запустить s&box: "))
      << started.error().text;
  EXPECT_TRUE(started.error().text.ends_with(")")) << started.error().text;  // "(os error N)"
}

TEST_F(RealProcesses, FindsAndEndsEveryProcessOfTheNameInAnyCase) {
  ASSERT_FALSE(query_game_status(env, std::nullopt, std::nullopt).running)
      << "a process named sbox.exe runs on this machine already";
  EXPECT_FALSE(kill_processes_by_name(env, "sbox.exe"));

  const auto lower = temp.fs() / "one" / "sbox.exe";
  const auto upper = temp.fs() / "two" / "SBOX.EXE";
  for (const auto& program : {lower, upper}) {
    place_echo_program(program);
    make_echo_stay(program);
  }
  ASSERT_TRUE(start_game(env, (temp.fs() / "one").string(), {"1"}, ""));
  ASSERT_TRUE(env.processes.start(Path::from_native(upper.string()), {"2"}));
  ASSERT_TRUE(echoed_arguments(lower));
  ASSERT_TRUE(echoed_arguments(upper));

  EXPECT_TRUE(query_game_status(env, std::nullopt, std::nullopt).running);
  EXPECT_EQ(process_ids_named("sbox.exe").size(), 1u);
  EXPECT_EQ(process_ids_named("SBOX.EXE").size(), 1u);

  EXPECT_TRUE(kill_processes_by_name(env, "sbox.exe"));
  // Both ended before it returned.
  EXPECT_FALSE(query_game_status(env, std::nullopt, std::nullopt).running);
  EXPECT_FALSE(kill_processes_by_name(env, "sbox.exe"));
}

}  // namespace
}  // namespace tulvo::game
