// The command caller run as a program, as a developer runs it: each call is a new process that
// goes through the real dispatcher with the real operating system.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_testing.h"
#include "game/echo_program.h"
#include "json/value.h"
#include "testing/temp_dir.h"
#include "tulvo_server.h"

extern char** environ;

namespace tulvo::commands {
namespace {

using ::testing::ElementsAre;
using testing::json_string;
using ::testing::StartsWith;
using tulvo::testing::TempDir;
using tulvo::testing::ZipFile;

struct ToolRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Runs tulvo-call with the arguments; its temporary folder is `tmpdir`, and its standard output
// and error are collected through files there.
ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir) {
  std::vector<std::string> argv_texts{TULVO_CALL};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TMPDIR="))
      env_texts.emplace_back(*entry);
  }
  env_texts.push_back("TMPDIR=" + tmpdir.string());
  std::vector<char*> envp;
  for (std::string& text : env_texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);

  const std::string out_file = (tmpdir / "tool.out").string();
  const std::string err_file = (tmpdir / "tool.err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, argv_texts[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv_texts[0] << ": " << spawned;
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

class TulvoCall : public ::testing::Test {
 protected:
  ToolRun tool(const std::vector<std::string>& args) { return run_tool(args, tmp_.fs()); }

  TempDir tmp_;
};

TEST_F(TulvoCall, AnswersAppInfoAndStatusWithNoArgumentsGiven) {
  const ToolRun info = tool({"get_app_info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "{\"version\":\"0.1.0\",\"os\":\"windows\"}\n");

  const ToolRun status = tool({"get_status", "{}"});
  EXPECT_EQ(status.status, 0) << status.err;
  const auto report = json::parse_value(status.out);
  ASSERT_TRUE(report.has_value()) << status.out;
  EXPECT_EQ(*report->find("version"), json::Value("0.1.0"));
  EXPECT_TRUE(report->find("candidates")->is_array());
}

TEST_F(TulvoCall, ExitStatusTellsResolvedRejectedAndNotHandled) {
  const ToolRun unknown = tool({"Get_app_info"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Command Get_app_info not found\n");

  const ToolRun rejected = tool({"validate_game_directory", "{}"});
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.out,
            "\"invalid args `gamePath` for command `validate_game_directory`: command "
            "validate_game_directory missing required key gamePath\"\n");

  const ToolRun bytes = tool({"--bytes", "get_status", "{}"});
  EXPECT_EQ(bytes.status, 1);
  EXPECT_EQ(bytes.out,
            "\"invalid args `gamePath` for command `get_status`: command get_status expected a "
            "value for key gamePath but the IPC call used a bytes payload\"\n");

  const ToolRun bytes_info = tool({"--bytes", "get_app_info", "not json at all"});
  EXPECT_EQ(bytes_info.status, 0);
  EXPECT_EQ(bytes_info.out, "{\"version\":\"0.1.0\",\"os\":\"windows\"}\n");

  const ToolRun not_json = tool({"get_status", "{"});
  EXPECT_EQ(not_json.status, 2);
  EXPECT_EQ(not_json.out, "");
  EXPECT_THAT(not_json.err, StartsWith("tulvo-call: the arguments are not JSON: "));
}

TEST_F(TulvoCall, PageAddressOptionsReachInstallTulvo) {
  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string payload =
      "{\"gamePath\":" + json_string(game.path().native()) + ",\"manifestUrl\":\"manifest.json\"}";

  const ToolRun withheld = tool({"--no-page-url", "install_tulvo", payload});
  EXPECT_EQ(withheld.status, 1);
  EXPECT_THAT(withheld.out, StartsWith("\"Не удалось получить URL окна: runtime error: "));

  const ToolRun opaque = tool({"--page-url", "about:blank", "install_tulvo", payload});
  EXPECT_EQ(opaque.status, 1);
  EXPECT_EQ(opaque.out,
            "\"Недопустимый manifest URL: relative URL with a cannot-be-a-base base\"\n");
}

TEST_F(TulvoCall, InstallsReportsAndRemovesTulvoFromALoopbackServer) {
  const testing::TulvoServer server(
      {ZipFile{"tulvo/readme.txt", "read me"}, ZipFile{"addons/tulvo.dll", "dll bytes"}});

  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string folder = game.path().native();
  const std::string game_path = "{\"gamePath\":" + json_string(folder) + "}";

  const ToolRun installed =
      tool({"--page-url", server.url("/tulvo/index.html"), "install_tulvo",
            "{\"gamePath\":" + json_string(folder) + ",\"manifestUrl\":\"manifest.json\"}"});
  EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(installed.out,
            "{\"gamePath\":" + json_string(folder) +
                ",\"installedFiles\":[\"tulvo/readme.txt\",\"addons/tulvo.dll\"]}\n");
  EXPECT_EQ(game.read("addons/tulvo.dll"), "dll bytes");

  const ToolRun status = tool({"get_status", game_path});
  EXPECT_EQ(status.status, 0) << status.err;
  const auto report = json::parse_value(status.out);
  ASSERT_TRUE(report.has_value()) << status.out;
  const json::Value* game_status = report->find("game");
  ASSERT_NE(game_status, nullptr);
  EXPECT_EQ(*game_status->find("path"),
            json::Value(std::filesystem::canonical(game.fs()).string()));
  EXPECT_EQ(*game_status->find("installed"), json::Value(true));
  EXPECT_EQ(*game_status->find("installedHash"), json::Value(server.digest()));

  const ToolRun removed = tool({"uninstall_tulvo", game_path});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(removed.out, "null\n");
  EXPECT_FALSE(game.exists("addons/tulvo.dll"));
  EXPECT_TRUE(game.exists("sbox.exe"));

  const ToolRun again = tool({"uninstall_tulvo", game_path});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "\"Tulvo не установлен\"\n");

  const ToolRun after = tool({"get_status", game_path});
  const auto after_report = json::parse_value(after.out);
  ASSERT_TRUE(after_report.has_value()) << after.out;
  EXPECT_EQ(*after_report->find("game")->find("installed"), json::Value(false));
  EXPECT_EQ(*after_report->find("game")->find("installedHash"), json::Value(nullptr));
}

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
