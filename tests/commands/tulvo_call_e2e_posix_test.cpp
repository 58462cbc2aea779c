// The command caller's launch_game and close_game run as a program with real processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_testing.h"
#include "game/echo_program.h"
#include "http/loopback.h"
#include "install/digest.h"
#include "json/value.h"
#include "testing/temp_dir.h"
#include "tool_run.h"
#include "tool_run_posix.h"
#include "tulvo_server.h"

namespace tulvo::commands {
namespace {

using ::testing::ElementsAre;
using testing::finish_tool;
using testing::json_string;
using testing::run_tool;
using testing::start_tool;
using testing::StartedTool;
using testing::ToolRun;
using tulvo::testing::TempDir;
using tulvo::testing::ZipFile;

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

// Publishes bundles by name, each at /{name}/manifest.json and /{name}/bundle.zip. The first
// bundle asked for is sent half, then held until release(): the launcher that asks for it stays
// in the middle of its download, holding what it holds, for as long as the test needs.
class HeldBundleServer {
 public:
  explicit HeldBundleServer(const std::map<std::string, std::vector<ZipFile>>& bundles) {
    for (const auto& [name, files] : bundles) {
      bundles_[name] = tulvo::testing::libzip_archive(files);
      digests_[name] = install::sha256_hex(bundles_[name]);
    }
    server_.routes().Get(R"(/(\w+)/manifest\.json)", [this](const httplib::Request& request,
                                                            httplib::Response& out) {
      const std::string name = request.matches[1];
      out.set_content(R"({"bundle":{"url":"bundle.zip","sha256":")" + digests_.at(name) +
                          R"(","size":)" + std::to_string(bundles_.at(name).size()) + "}}",
                      "application/json");
    });
    server_.routes().Get(
        R"(/(\w+)/bundle\.zip)", [this](const httplib::Request& request, httplib::Response& out) {
          const std::string name = request.matches[1];
          bool hold;
          {
            std::lock_guard lock(mutex_);
            requested_.insert(name);
            hold = !held_one_;
            held_one_ = true;
          }
          changed_.notify_all();
          const std::string& bytes = bundles_.at(name);
          if (!hold) {
            out.set_content(bytes, "application/zip");
            return;
          }
          out.set_content_provider(
              bytes.size(), "application/zip",
              [this, &bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0)
                  return sink.write(bytes.data(), bytes.size() / 2);
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
                return sink.write(bytes.data() + offset, bytes.size() - offset);
              });
        });
    server_.start();
  }
  ~HeldBundleServer() { release(); }

  std::string manifest_url(const std::string& name) const {
    return server_.url("/" + name + "/manifest.json");
  }
  const std::string& digest(const std::string& name) const { return digests_.at(name); }

  // Waits, at most ten seconds, until the bundle of that name was asked for.
  bool wait_for_bundle_request(const std::string& name) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return requested_.contains(name); });
  }

  // Lets the held transfer go on.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::map<std::string, std::string> bundles_;
  std::map<std::string, std::string> digests_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> requested_;
  bool held_one_ = false;
  bool released_ = false;
  // Last, so that it stops before what its handlers touch goes away.
  tulvo::testing::LoopbackServer server_;
};

// Whether some process waits for a lock of the file (a "->" line of /proc/locks for its
// inode), waiting for one to appear at most ten seconds.
bool someone_waits_for_lock_of(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0)
    return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class TulvoCallConcurrency : public TulvoCall {
 protected:
  TulvoCallConcurrency()
      : server_({{"a", {ZipFile{"tulvo/readme.txt", "bundle a"}, ZipFile{"tulvo/a.dll", "a"}}},
                 {"b", {ZipFile{"tulvo/readme.txt", "bundle b"}, ZipFile{"tulvo/b.dll", "b"}}}}) {
    game_one_.write("sbox.exe", "MZ");
    game_two_.write("sbox.exe", "MZ");
  }

  static std::string install_args(const TempDir& game, const std::string& manifest_url) {
    return "{\"gamePath\":" + json_string(game.path().native()) +
           ",\"manifestUrl\":" + json_string(manifest_url) + "}";
  }
  StartedTool start_install(const TempDir& game, const std::string& bundle) {
    return start_tool({"install_tulvo", install_args(game, server_.manifest_url(bundle))},
                      tmp_.fs());
  }

  // The game folder holds bundle `name` and a state file that records it.
  void expect_holds(const TempDir& game, const std::string& name) {
    EXPECT_EQ(game.read("tulvo/readme.txt"), "bundle " + name);
    EXPECT_EQ(game.read("tulvo/" + name + ".dll"), name);
    const auto state = json::parse_value(game.read(".tirnel-tulvo.json"));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state->find("bundleSha256"), json::Value(server_.digest(name)));
    const ToolRun status =
        tool({"get_status", "{\"gamePath\":" + json_string(game.path().native()) + "}"});
    const auto report = json::parse_value(status.out);
    ASSERT_TRUE(report.has_value()) << status.out;
    EXPECT_EQ(*report->find("game")->find("installedHash"), json::Value(server_.digest(name)));
  }

  bool temporary_bundle_exists() const { return tmp_.exists("tirnel-tulvo-0.1.0.zip"); }

  HeldBundleServer server_;
  TempDir game_one_;
  TempDir game_two_;
};

// A second launcher that installs into, or removes from, a folder while a first one installs
// there is refused at once; the first one's installation is whole.
TEST_F(TulvoCallConcurrency, OneFolderServesOneInstallationAtATime) {
  const StartedTool first = start_install(game_one_, "a");
  ASSERT_TRUE(server_.wait_for_bundle_request("a"));

  const ToolRun second =
      tool({"install_tulvo", install_args(game_one_, server_.manifest_url("b"))});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "\"В этой папке уже идёт установка или удаление Tulvo\"\n");
  const ToolRun removal =
      tool({"uninstall_tulvo", "{\"gamePath\":" + json_string(game_one_.path().native()) + "}"});
  EXPECT_EQ(removal.status, 1);
  EXPECT_EQ(removal.out, "\"В этой папке уже идёт установка или удаление Tulvo\"\n");

  server_.release();
  const ToolRun done = finish_tool(first);
  EXPECT_EQ(done.status, 0) << done.out << done.err;
  expect_holds(game_one_, "a");
  EXPECT_FALSE(temporary_bundle_exists());
}

// Two launchers installing into two folders share the temporary bundle's name: the second waits
// for the first to be done with it, and each installs the bundle it checked.
TEST_F(TulvoCallConcurrency, TwoFoldersAtOnceEachGetTheirOwnBundle) {
  const StartedTool first = start_install(game_one_, "a");
  ASSERT_TRUE(server_.wait_for_bundle_request("a"));
  const StartedTool second = start_install(game_two_, "b");
  EXPECT_TRUE(someone_waits_for_lock_of(tmp_.fs() / "tirnel-tulvo-0.1.0.zip"))
      << "the second launcher does not wait for the temporary bundle";

  server_.release();
  const ToolRun one = finish_tool(first);
  const ToolRun two = finish_tool(second);
  EXPECT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_EQ(two.status, 0) << two.out << two.err;
  expect_holds(game_one_, "a");
  expect_holds(game_two_, "b");
  EXPECT_FALSE(temporary_bundle_exists());
}

// A launcher killed in the middle of its download leaves its partial temporary bundle, and
// releases its holds with its death; the next installation replaces the bundle and completes.
TEST_F(TulvoCallConcurrency, AKilledInstallationIsReplacedByTheNext) {
  const StartedTool killed = start_install(game_one_, "a");
  ASSERT_TRUE(server_.wait_for_bundle_request("a"));
  ::kill(killed.pid, SIGKILL);
  const ToolRun gone = finish_tool(killed);
  EXPECT_EQ(gone.status, -1);
  EXPECT_TRUE(temporary_bundle_exists());
  server_.release();

  const ToolRun next = tool({"install_tulvo", install_args(game_one_, server_.manifest_url("b"))});
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  expect_holds(game_one_, "b");
  EXPECT_FALSE(temporary_bundle_exists());
}

}  // namespace
}  // namespace tulvo::commands
