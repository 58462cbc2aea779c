// The command caller run as a program, as a developer runs it: each call is a new process that
// goes through the real dispatcher with the real operating system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_testing.h"
#include "json/value.h"
#include "testing/temp_dir.h"
#include "tool_run.h"
#include "tulvo_server.h"

namespace tulvo::commands {
namespace {

using testing::json_string;
using ::testing::StartsWith;
using tulvo::testing::TempDir;
using tulvo::testing::ZipFile;

// Each test gets a fresh temporary folder, which becomes the child's temporary folder for every
// call.
class TulvoCall : public ::testing::Test {
 protected:
  testing::ToolRun tool(const std::vector<std::string>& args) {
    return testing::run_tool(args, tmp_.fs());
  }

  TempDir tmp_;
};

// Only the version and the kind of `candidates` are checked. The output's os value is expected to
// be "windows" on whatever system the test runs.
TEST_F(TulvoCall, AnswersAppInfoAndStatusWithNoArgumentsGiven) {
  const testing::ToolRun info = tool({"get_app_info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "{\"version\":\"0.1.0\",\"os\":\"windows\"}\n");

  const testing::ToolRun status = tool({"get_status", "{}"});
  EXPECT_EQ(status.status, 0) << status.err;
  const auto report = json::parse_value(status.out);
  ASSERT_TRUE(report.has_value()) << status.out;
  EXPECT_EQ(*report->find("version"), json::Value("0.1.0"));
  EXPECT_TRUE(report->find("candidates")->is_array());
}

// Exit status 0 means the command resolved and 1 means it was rejected, with the reason as a JSON
// string on standard output. Status 2 means it was not handled, with a message only on standard
// error. Command names are case-sensitive, and --bytes sends the payload as bytes. get_status
// rejects a bytes payload because it needs gamePath, while get_app_info ignores its payload
// altogether. Text that is not JSON never reaches a command and gives status 2.
TEST_F(TulvoCall, ExitStatusTellsResolvedRejectedAndNotHandled) {
  const testing::ToolRun unknown = tool({"Get_app_info"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Command Get_app_info not found\n");

  const testing::ToolRun rejected = tool({"validate_game_directory", "{}"});
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.out,
            "\"invalid args `gamePath` for command `validate_game_directory`: command "
            "validate_game_directory missing required key gamePath\"\n");

  const testing::ToolRun bytes = tool({"--bytes", "get_status", "{}"});
  EXPECT_EQ(bytes.status, 1);
  EXPECT_EQ(bytes.out,
            "\"invalid args `gamePath` for command `get_status`: command get_status expected a "
            "value for key gamePath but the IPC call used a bytes payload\"\n");

  const testing::ToolRun bytes_info = tool({"--bytes", "get_app_info", "not json at all"});
  EXPECT_EQ(bytes_info.status, 0);
  EXPECT_EQ(bytes_info.out, "{\"version\":\"0.1.0\",\"os\":\"windows\"}\n");

  const testing::ToolRun not_json = tool({"get_status", "{"});
  EXPECT_EQ(not_json.status, 2);
  EXPECT_EQ(not_json.out, "");
  EXPECT_THAT(not_json.err, StartsWith("tulvo-call: the arguments are not JSON: "));
}

// --no-page-url makes looking up the page address fail, and about:blank cannot serve as a base for
// the relative "manifest.json".
TEST_F(TulvoCall, PageAddressOptionsReachInstallTulvo) {
  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string payload =
      "{\"gamePath\":" + json_string(game.path().native()) + ",\"manifestUrl\":\"manifest.json\"}";

  const testing::ToolRun withheld = tool({"--no-page-url", "install_tulvo", payload});
  EXPECT_EQ(withheld.status, 1);
  EXPECT_THAT(withheld.out, StartsWith("\"Не удалось получить URL окна: runtime error: "));

  const testing::ToolRun opaque = tool({"--page-url", "about:blank", "install_tulvo", payload});
  EXPECT_EQ(opaque.status, 1);
  EXPECT_EQ(opaque.out,
            "\"Недопустимый manifest URL: relative URL with a cannot-be-a-base base\"\n");
}

// A whole cycle against a loopback server: the relative manifest URL resolves against the page
// address given with --page-url. The status then reports the canonical folder path and the
// bundle's digest. Removal deletes the bundle's files but keeps sbox.exe, and a second removal is
// rejected.
TEST_F(TulvoCall, InstallsReportsAndRemovesTulvoFromALoopbackServer) {
  const testing::TulvoServer server(
      {ZipFile{"tulvo/readme.txt", "read me"}, ZipFile{"addons/tulvo.dll", "dll bytes"}});

  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string folder = game.path().native();
  const std::string game_path = "{\"gamePath\":" + json_string(folder) + "}";

  const testing::ToolRun installed =
      tool({"--page-url", server.url("/tulvo/index.html"), "install_tulvo",
            "{\"gamePath\":" + json_string(folder) + ",\"manifestUrl\":\"manifest.json\"}"});
  EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(installed.out,
            "{\"gamePath\":" + json_string(folder) +
                ",\"installedFiles\":[\"tulvo/readme.txt\",\"addons/tulvo.dll\"]}\n");
  EXPECT_EQ(game.read("addons/tulvo.dll"), "dll bytes");

  const testing::ToolRun status = tool({"get_status", game_path});
  EXPECT_EQ(status.status, 0) << status.err;
  const auto report = json::parse_value(status.out);
  ASSERT_TRUE(report.has_value()) << status.out;
  const json::Value* game_status = report->find("game");
  ASSERT_NE(game_status, nullptr);
  EXPECT_EQ(*game_status->find("path"),
            json::Value(std::filesystem::canonical(game.fs()).string()));
  EXPECT_EQ(*game_status->find("installed"), json::Value(true));
  EXPECT_EQ(*game_status->find("installedHash"), json::Value(server.digest()));

  const testing::ToolRun removed = tool({"uninstall_tulvo", game_path});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(removed.out, "null\n");
  EXPECT_FALSE(game.exists("addons/tulvo.dll"));
  EXPECT_TRUE(game.exists("sbox.exe"));

  const testing::ToolRun again = tool({"uninstall_tulvo", game_path});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "\"Tulvo не установлен\"\n");

  const testing::ToolRun after = tool({"get_status", game_path});
  const auto after_report = json::parse_value(after.out);
  ASSERT_TRUE(after_report.has_value()) << after.out;
  EXPECT_EQ(*after_report->find("game")->find("installed"), json::Value(false));
  EXPECT_EQ(*after_report->find("game")->find("installedHash"), json::Value(nullptr));
}

// Installing again over an installation writes the new bundle's files and its state; a file
// that only the first bundle had stays, and is no longer the installation's to remove.
TEST_F(TulvoCall, SecondInstallationReplacesTheFirst) {
  // The two servers serve different bundles, so their digests differ and show which one the state
  // records.
  const testing::TulvoServer first(
      {ZipFile{"tulvo/readme.txt", "first"}, ZipFile{"addons/old.dll", "old"}});
  const testing::TulvoServer second(
      {ZipFile{"tulvo/readme.txt", "second"}, ZipFile{"addons/new.dll", "new"}});
  // A folder name beyond ASCII, as many players' folders have, reaches the program unchanged.
  const std::string name = "s&box — игра";
  TempDir root;
  root.write(name + "/sbox.exe", "MZ");
  const std::string folder = root.path(name).native();
  const std::string game_path = "{\"gamePath\":" + json_string(folder) + "}";
  // Here the manifest is given as an absolute URL, so no --page-url is passed.
  auto install_from = [&](const testing::TulvoServer& server) {
    return tool({"install_tulvo", "{\"gamePath\":" + json_string(folder) + ",\"manifestUrl\":" +
                                      json_string(server.url("/tulvo/manifest.json")) + "}"});
  };

  const testing::ToolRun once = install_from(first);
  EXPECT_EQ(once.status, 0) << once.out << once.err;
  const testing::ToolRun twice = install_from(second);
  EXPECT_EQ(twice.status, 0) << twice.out << twice.err;
  // Only the second bundle's files are listed, in the bundle's order.
  EXPECT_EQ(twice.out, "{\"gamePath\":" + json_string(folder) +
                           ",\"installedFiles\":[\"tulvo/readme.txt\",\"addons/new.dll\"]}\n");
  EXPECT_EQ(root.read(name + "/tulvo/readme.txt"), "second");
  // old.dll came only with the first bundle; it remains after the second install and after
  // removal, because removal deletes only the files of the current installation.
  EXPECT_EQ(root.read(name + "/addons/old.dll"), "old");

  const testing::ToolRun status = tool({"get_status", game_path});
  const auto report = json::parse_value(status.out);
  ASSERT_TRUE(report.has_value()) << status.out;
  EXPECT_EQ(*report->find("game")->find("installed"), json::Value(true));
  EXPECT_EQ(*report->find("game")->find("installedHash"), json::Value(second.digest()));

  const testing::ToolRun removed = tool({"uninstall_tulvo", game_path});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(root.exists(name + "/addons/new.dll"));
  EXPECT_FALSE(root.exists(name + "/tulvo/readme.txt"));
  EXPECT_EQ(root.read(name + "/addons/old.dll"), "old");
}

}  // namespace
}  // namespace tulvo::commands
