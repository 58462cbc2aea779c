// The shell in a real window under Xvfb: the test harness runs the launcher's shell, context
// and dispatcher on the test front end at http://localhost:3000/tulvo/app, and the page calls
// every command and the shell's own functions through the injected script interface.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "front_end.h"
#include "game/echo_program.h"
#include "install/digest.h"
#include "json/value.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace tulvo::shell {
namespace {

using testing::ChildProcess;
using testing::FrontEnd;
using ::testing::HasSubstr;
using testing::PageReady;
using ::testing::StartsWith;
using tulvo::testing::TempDir;
using tulvo::testing::ZipFile;

constexpr auto kWait = std::chrono::seconds(60);
constexpr char kStartAddress[] = "http://localhost:3000/tulvo/app";

// How the page's call ended: the JSON value it resolved with, or the one it was rejected with.
struct PageAnswer {
  bool resolved = false;
  json::Value value;
};

json::Value parse(const std::string& text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

std::string js_string(std::string_view text) {
  return json::to_json(json::Value(text));
}

class ShellWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string bundle = tulvo::testing::libzip_archive(
        {ZipFile{"tulvo/readme.txt", "read me"}, ZipFile{"addons/tulvo.dll", "dll bytes"}});
    digest_ = new std::string(install::sha256_hex(bundle));
    const std::string manifest = R"({"bundle":{"url":"bundle.zip","sha256":")" + *digest_ +
                                 R"(","size":)" + std::to_string(bundle.size()) + "}}";
    front_end_ = new FrontEnd(manifest, bundle);
    if (front_end_->error())
      return;
    home_ = new TempDir();
    harness_ = new ChildProcess({TULVO_SHELL_HARNESS, kStartAddress},
                                {{"XDG_DATA_HOME", (home_->fs() / "data").string()},
                                 {"XDG_CACHE_HOME", (home_->fs() / "cache").string()},
                                 {"NO_AT_BRIDGE", "1"},
                                 {"XDG_CONFIG_HOME", (home_->fs() / "config").string()},
                                 {"TMPDIR", home_->fs().string()},
                                 {"https_proxy", ""},
                                 {"http_proxy", ""}});
  }

  static void TearDownTestSuite() {
    delete harness_;
    delete front_end_;
    delete home_;
    delete digest_;
    harness_ = nullptr;
    front_end_ = nullptr;
    home_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(front_end_->error()) << *front_end_->error();
    ASSERT_TRUE(harness_->started()) << "cannot start " << TULVO_SHELL_HARNESS;
    if (front_end_->ready_count() == 0) {
      const auto first = front_end_->ready(0, kWait);
      ASSERT_TRUE(first) << "the test page never registered; harness said: "
                         << harness_->error_output();
    }
  }

  // Evaluates the expression in the page (or its frame) and waits for how it settled.
  static PageAnswer eval(const std::string& expression, bool in_frame = false) {
    const std::int64_t id = front_end_->send(expression, in_frame);
    const auto answer = front_end_->answer(id, kWait);
    EXPECT_TRUE(answer) << "no answer to " << expression;
    if (!answer)
      return {};
    const json::Value record = parse(*answer);
    PageAnswer out;
    out.resolved = *record.find("ok") == json::Value(true);
    const json::Value* value = record.find(out.resolved ? "value" : "error");
    if (value != nullptr)
      out.value = *value;
    return out;
  }

  static PageAnswer invoke(const std::string& command, const std::string& args_js = "{}",
                           bool in_frame = false) {
    return eval("tirnelTulvo.invoke(" + js_string(command) + ", " + args_js + ")", in_frame);
  }

  static void expect_resolved(const PageAnswer& answer, std::string_view json) {
    EXPECT_TRUE(answer.resolved) << json::to_json(answer.value);
    EXPECT_EQ(answer.value, parse(std::string(json))) << json::to_json(answer.value);
  }
  static void expect_rejected(const PageAnswer& answer, std::string_view text) {
    EXPECT_FALSE(answer.resolved) << json::to_json(answer.value);
    EXPECT_EQ(answer.value, json::Value(text));
  }

  // An expression that makes a frame of the page's own origin (an opaque one when `sandbox`
  // is given), calls get_app_info from it and settles as that call did.
  static std::string get_app_info_from_inner_frame(std::string_view sandbox = {}) {
    return "new Promise((resolve) => { const f = document.createElement('iframe');" +
           (sandbox.empty() ? std::string() : " f.sandbox = " + js_string(sandbox) + ";") +
           " f.srcdoc = '<script>tirnelTulvo.invoke(\"get_app_info\").then("
           "(v) => parent.postMessage({ok: v}, \"*\"),"
           " (e) => parent.postMessage({err: e}, \"*\"));<\\/script>';"
           " window.addEventListener('message', (m) => { if (m.source ==="
           " f.contentWindow) resolve(m.data.err !== undefined ?"
           " Promise.reject(m.data.err) : m.data.ok); });"
           " document.body.appendChild(f); })";
  }

  // Navigates the window and waits for the page at `address` to register.
  static std::optional<PageReady> navigate(const std::string& address) {
    const std::size_t before = front_end_->ready_count();
    front_end_->send("(location.href = " + js_string(address) + ", null)");
    return front_end_->ready(before, kWait);
  }

  static inline std::string* digest_ = nullptr;
  static inline FrontEnd* front_end_ = nullptr;
  static inline TempDir* home_ = nullptr;
  static inline ChildProcess* harness_ = nullptr;
};

TEST_F(ShellWindow, FirstPageIsTheStartAddressExactlyWithTheScriptInterface) {
  const auto seen = front_end_->seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().method, "GET");
  EXPECT_EQ(seen.front().target, "/tulvo/app");
  const auto first = front_end_->ready(0, kWait);
  ASSERT_TRUE(first);
  const json::Value page = parse(first->json);
  EXPECT_EQ(*page.find("href"), json::Value(kStartAddress));
  EXPECT_EQ(*page.find("userAgent"), json::Value("TirnelTulvoLauncher/0.1.0"));
  EXPECT_EQ(*page.find("api"), json::Value("object"));
  EXPECT_TRUE(harness_->wait_line("mapped ", kWait));
  EXPECT_TRUE(harness_->wait_line("load-finished ", kWait));

  // One frozen object, which the page can neither replace nor change.
  expect_resolved(eval("Object.isFrozen(tirnelTulvo) && Object.isFrozen(tirnelTulvo.app) && "
                       "Object.isFrozen(tirnelTulvo.window)"),
                  "true");
  expect_resolved(eval("(() => { const before = tirnelTulvo; try { window.tirnelTulvo = 1; } "
                       "catch (e) {} try { tirnelTulvo.invoke = null; } catch (e) {} "
                       "return window.tirnelTulvo === before && "
                       "typeof tirnelTulvo.invoke === 'function'; })()"),
                  "true");
}

TEST_F(ShellWindow, ShellFunctionsAnswerFromTheProductIdentity) {
  expect_resolved(eval("tirnelTulvo.app.getName()"), "\"Tirnel Tulvo\"");
  expect_resolved(eval("tirnelTulvo.app.getVersion()"), "\"0.1.0\"");
  expect_resolved(eval("tirnelTulvo.app.getIdentifier()"), "\"com.velmorak.tulvo\"");
}

TEST_F(ShellWindow, CommandsAnswerAndRejectThroughTheScriptInterface) {
  expect_resolved(invoke("get_app_info"), R"({"version":"0.1.0","os":"windows"})");
  expect_resolved(invoke("detect_game_candidates"), "[]");
  const PageAnswer status = invoke("get_status", "undefined");
  EXPECT_TRUE(status.resolved);
  ASSERT_TRUE(status.value.find("version"));
  EXPECT_EQ(*status.value.find("version"), json::Value("0.1.0"));

  // Argument errors, as the dispatcher words them.
  expect_rejected(invoke("validate_game_directory"),
                  "invalid args `gamePath` for command `validate_game_directory`: command "
                  "validate_game_directory missing required key gamePath");
  expect_rejected(invoke("get_status", "{gamePath: 5}"),
                  "invalid args `gamePath` for command `get_status`: invalid type: integer `5`, "
                  "expected a string");
  expect_rejected(invoke("launch_game", "{request: null}"),
                  "invalid args `request` for command `launch_game`: invalid type: null, "
                  "expected struct LaunchGameRequest");
  expect_rejected(
      invoke("validate_game_directory", "{gamePath: " + js_string(home_->fs().string()) + "}"),
      "В выбранной папке не найден sbox.exe");

  // Byte payloads: typed arrays and array buffers arrive as raw bytes.
  expect_rejected(invoke("get_status", "new Uint8Array([1, 2, 3])"),
                  "invalid args `gamePath` for command `get_status`: command get_status "
                  "expected a value for key gamePath but the IPC call used a bytes payload");
  expect_resolved(invoke("get_app_info", "new Uint8Array([1, 2, 3]).buffer"),
                  R"({"version":"0.1.0","os":"windows"})");
  expect_resolved(invoke("get_app_info", "new DataView(new ArrayBuffer(2))"),
                  R"({"version":"0.1.0","os":"windows"})");

  // A link without a handler cannot be opened; the page hears the opener's reason.
  const PageAnswer link = invoke("open_external", "{url: 'tulvo-test-no-handler:x'}");
  EXPECT_FALSE(link.resolved);
  EXPECT_THAT(link.value.is_string() ? link.value.as_string() : "",
              StartsWith("Не удалось открыть ссылку: "));

  // Arguments that are no JSON value fail in the page, before anything is sent.
  const PageAnswer not_json = invoke("get_status", "{x: 1n}");
  EXPECT_FALSE(not_json.resolved);
  EXPECT_TRUE(not_json.value.find("jsError"));
}

TEST_F(ShellWindow, InstallsFromARelativeManifestAddressThenReportsAndRemoves) {
  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string folder = js_string(game.fs().string());

  expect_resolved(invoke("validate_game_directory", "{gamePath: " + folder + "}"), "null");
  expect_resolved(
      invoke("install_tulvo", "{gamePath: " + folder + ", manifestUrl: 'manifest.json'}"),
      "{\"gamePath\":" + folder +
          ",\"installedFiles\":[\"tulvo/readme.txt\",\"addons/tulvo.dll\"]}");
  EXPECT_EQ(game.read("addons/tulvo.dll"), "dll bytes");
  EXPECT_EQ(game.read("tulvo/readme.txt"), "read me");
  EXPECT_THAT(game.read(".tirnel-tulvo.json"), HasSubstr(*digest_));

  const PageAnswer status = invoke("get_status", "{gamePath: " + folder + "}");
  ASSERT_TRUE(status.resolved);
  const json::Value* game_status = status.value.find("game");
  ASSERT_TRUE(game_status);
  EXPECT_EQ(*game_status->find("installed"), json::Value(true));
  EXPECT_EQ(*game_status->find("installedHash"), json::Value(*digest_));

  expect_resolved(invoke("uninstall_tulvo", "{gamePath: " + folder + "}"), "null");
  EXPECT_FALSE(game.exists("addons/tulvo.dll"));
  EXPECT_FALSE(game.exists(".tirnel-tulvo.json"));
  EXPECT_TRUE(game.exists("sbox.exe"));
  expect_rejected(invoke("uninstall_tulvo", "{gamePath: " + folder + "}"), "Tulvo не установлен");

  // A navigation within the page moves its address: the page keeps its rights, and a relative
  // manifest address resolves against the new address ("../manifest.json" against the first
  // one would name /manifest.json, which does not exist).
  expect_resolved(eval("(history.pushState(null, '', '/tulvo/deep/page?q#f'), location.href)"),
                  R"("http://localhost:3000/tulvo/deep/page?q#f")");
  expect_resolved(
      invoke("install_tulvo", "{gamePath: " + folder + ", manifestUrl: '../manifest.json'}"),
      "{\"gamePath\":" + folder +
          ",\"installedFiles\":[\"tulvo/readme.txt\",\"addons/tulvo.dll\"]}");
  expect_resolved(invoke("uninstall_tulvo", "{gamePath: " + folder + "}"), "null");
  expect_resolved(eval("(history.replaceState(null, '', '/tulvo/app'), location.href)"),
                  js_string(kStartAddress));

  // The page's requests all carried the launcher's user agent, the downloads' own included.
  for (const auto& request : front_end_->seen())
    EXPECT_EQ(request.user_agent, "TirnelTulvoLauncher/0.1.0") << request.target;
}

TEST_F(ShellWindow, LaunchesAndClosesAFakeGame) {
  TempDir game;
  const std::filesystem::path program = game.fs() / "sbox.exe";
  tulvo::testing::place_echo_program(program);
  tulvo::testing::make_echo_stay(program);
  expect_resolved(invoke("launch_game", "{request: {gamePath: " + js_string(game.fs().string()) +
                                            ", args: ['-x', 'two words'], steamUri: ''}}"),
                  "null");
  EXPECT_THAT(tulvo::testing::echoed_arguments(program).value_or(std::vector<std::string>{}),
              ::testing::ElementsAre("-x", "two words"));
  expect_resolved(invoke("close_game"), "null");
  expect_rejected(invoke("close_game"), "s&box не запущен");
  tulvo::testing::release_staying_copies(game.fs());
}

// The folder dialog runs a loop of its own while pick_game_directory holds the main thread; a
// call that arrives meanwhile waits its turn and is answered after the pick.
TEST_F(ShellWindow, PickGameDirectoryShowsTheDialogAndLaterCallsWaitTheirTurn) {
  TempDir chosen;
  const std::size_t progress = front_end_->progress_count();
  const std::size_t lines = harness_->line_count();
  const std::int64_t id = front_end_->send(
      "(async () => { const order = [];"
      " const pick = tirnelTulvo.invoke('pick_game_directory').then((v) => { order.push('pick');"
      " return v; });"
      " const info = tirnelTulvo.invoke('get_app_info').then(() => order.push('info'));"
      " await report('sent'); return [await pick, await info, order]; })()");
  const auto dialog = harness_->wait_line("dialog ", kWait, lines);
  ASSERT_TRUE(dialog);
  EXPECT_THAT(dialog->second, ::testing::EndsWith(" Выберите папку s&box|unowned"));
  ASSERT_TRUE(front_end_->wait_progress(progress + 1, kWait));
  harness_->send("dialog-accept " + chosen.fs().string());
  const auto answer = front_end_->answer(id, kWait);
  ASSERT_TRUE(answer);
  const json::Value result = *parse(*answer).find("value");
  ASSERT_TRUE(result.is_array());
  EXPECT_EQ(result.as_array()[0], json::Value(chosen.fs().string())) << *answer;
  EXPECT_EQ(json::to_json(result.as_array()[2]), R"(["pick","info"])");

  const std::size_t later = harness_->line_count();
  const std::int64_t cancelled = front_end_->send("tirnelTulvo.invoke('pick_game_directory')");
  ASSERT_TRUE(harness_->wait_line("dialog ", kWait, later));
  harness_->send("dialog-cancel");
  const auto none = front_end_->answer(cancelled, kWait);
  ASSERT_TRUE(none);
  EXPECT_EQ(FrontEnd::field(*none, "value"), "null");
}

// A frame of another origin inside the allowed page is judged by its own origin.
TEST_F(ShellWindow, AccessRulesRefuseOtherOriginsFramesAndNamesInAnotherCase) {
  TempDir game;
  game.write("sbox.exe", "MZ");
  const std::string args = "{gamePath: " + js_string(game.fs().string()) +
                           ", manifestUrl: 'http://localhost:3000/tulvo/manifest.json'}";

  ASSERT_TRUE(navigate(std::string(kStartAddress) + "?frame"));
  const auto before = front_end_->seen().size();
  expect_rejected(invoke("install_tulvo", args, /*in_frame=*/true),
                  "Command install_tulvo not allowed by ACL");
  expect_rejected(invoke("get_app_info", "{}", true), "Command get_app_info not allowed by ACL");
  expect_rejected(eval("tirnelTulvo.app.getName()", true),
                  "Command shell:app|name not allowed by ACL");
  for (std::size_t i = before; i < front_end_->seen().size(); ++i)
    EXPECT_NE(front_end_->seen()[i].target, "/tulvo/manifest.json");
  EXPECT_FALSE(game.exists(".tirnel-tulvo.json"));

  // The page around the frame keeps its rights; a name in another case has none.
  expect_resolved(invoke("get_app_info"), R"({"version":"0.1.0","os":"windows"})");
  expect_rejected(invoke("Install_tulvo", args), "Command Install_tulvo not allowed by ACL");
  expect_rejected(invoke("get_status ", "{}"), "Command get_status  not allowed by ACL");
  // A frame with an opaque origin sends "null", which is refused.
  expect_rejected(eval(get_app_info_from_inner_frame("allow-scripts")),
                  "Command get_app_info not allowed by ACL");

  // The same page from another host of the same machine is refused.
  const auto other = navigate("http://127.0.0.1:3000/tulvo/app");
  ASSERT_TRUE(other);
  EXPECT_EQ(*parse(other->json).find("href"), json::Value("http://127.0.0.1:3000/tulvo/app"));
  expect_rejected(invoke("install_tulvo", args), "Command install_tulvo not allowed by ACL");
  expect_rejected(eval("tirnelTulvo.app.getVersion()"),
                  "Command shell:app|version not allowed by ACL");
  EXPECT_FALSE(game.exists(".tirnel-tulvo.json"));
  ASSERT_TRUE(navigate(kStartAddress));
}

// The window's page is judged as well as the calling frame: the front end framed by a page of
// another origin is refused, though the frame's own origin is allowed.
TEST_F(ShellWindow, TheFrontEndFramedByAForeignPageIsRefused) {
  // A frame of the front end's own origin keeps the front end's rights.
  expect_resolved(eval(get_app_info_from_inner_frame()), R"({"version":"0.1.0","os":"windows"})");

  const auto framed = navigate("http://localhost:3001/top");
  ASSERT_TRUE(framed);
  EXPECT_EQ(*parse(framed->json).find("href"), json::Value(kStartAddress));
  expect_rejected(invoke("get_app_info"), "Command get_app_info not allowed by ACL");
  expect_rejected(eval("tirnelTulvo.app.getName()"), "Command shell:app|name not allowed by ACL");
  expect_rejected(eval(get_app_info_from_inner_frame()), "Command get_app_info not allowed by ACL");

  // With the front end as the window's page again, its calls are accepted.
  const std::size_t before = front_end_->ready_count();
  harness_->send("eval location.href = " + js_string(kStartAddress) + "; null");
  const auto back = front_end_->ready(before, kWait);
  ASSERT_TRUE(back);
  expect_resolved(invoke("get_app_info"), R"({"version":"0.1.0","os":"windows"})");
}

// Lets the front end's held requests go when a test ends, however it ends, so that the window
// does not stay in the middle of a load.
struct ReleaseHeld {
  FrontEnd& front_end;
  ~ReleaseHeld() { front_end.release_held(); }
};

// A call that waited behind the folder dialog runs while the window loads another page: its
// relative manifest address resolves against the page that the window shows, which made the
// call. After a redirect the web view's own address is that of the page being loaded, long
// before that page is there. (The page cannot make a call while the load is under way: WebKit
// fails every load that a page starts while its window loads another page.)
TEST_F(ShellWindow, AWaitingInstallResolvesAgainstTheShownPageWhileAnotherLoads) {
  TempDir game;
  game.write("sbox.exe", "MZ");
  const ReleaseHeld release{*front_end_};
  const std::size_t lines = harness_->line_count();
  const std::size_t progress = front_end_->progress_count();
  front_end_->send(
      "(tirnelTulvo.invoke('pick_game_directory'), tirnelTulvo.invoke('install_tulvo', "
      "{gamePath: " +
      js_string(game.fs().string()) + ", manifestUrl: 'manifest.json'}), report('sent'), null)");
  ASSERT_TRUE(harness_->wait_line("dialog ", kWait, lines));
  ASSERT_TRUE(front_end_->wait_progress(progress + 1, kWait));

  // The page starts loading a foreign page, whose answer is held, then the dialog closes.
  const std::size_t held = front_end_->held_count();
  front_end_->send("(location.href = '/tulvo/redirect?to=http://localhost:3001/held', null)");
  ASSERT_TRUE(front_end_->wait_held(held, kWait));
  const std::size_t requests = front_end_->seen().size();
  harness_->send("dialog-cancel");
  ASSERT_TRUE(front_end_->wait_request(requests, "/tulvo/bundle.zip", kWait));

  // The window goes on to the foreign page once the installation has returned.
  front_end_->release_held();
  ASSERT_TRUE(harness_->wait_line("load-finished ", kWait, lines, " http://localhost:3001/held"));
  EXPECT_EQ(game.read("addons/tulvo.dll"), "dll bytes");
  EXPECT_THAT(game.read(".tirnel-tulvo.json"), HasSubstr(*digest_));

  const std::size_t before = front_end_->ready_count();
  harness_->send("eval location.href = " + js_string(kStartAddress) + "; null");
  ASSERT_TRUE(front_end_->ready(before, kWait));
}

// An answer for a page that has gone is dropped; the window goes on with the next page.
TEST_F(ShellWindow, AnswerToAPageThatNavigatedAwayIsDropped) {
  const std::size_t lines = harness_->line_count();
  front_end_->send("(tirnelTulvo.invoke('pick_game_directory'), null)");
  ASSERT_TRUE(harness_->wait_line("dialog ", kWait, lines));
  const std::size_t before = front_end_->ready_count();
  harness_->send("eval location.reload(); null");
  // The reload waits for the dialog: the main thread is the command's until it returns.
  harness_->send("dialog-cancel");
  ASSERT_TRUE(front_end_->ready(before, kWait));
  expect_resolved(invoke("get_app_info"), R"({"version":"0.1.0","os":"windows"})");
}

// When the web process ends, the window says so in its own words and can load the page again.
TEST_F(ShellWindow, EndedWebProcessShowsAFailurePageWithAReload) {
  const std::size_t lines = harness_->line_count();
  harness_->send("end-web-process");
  ASSERT_TRUE(harness_->wait_line("load-finished ", kWait, lines));
  const std::size_t probe = harness_->line_count();
  harness_->send(
      "eval document.querySelector('h1').textContent + '|' + "
      "(document.getElementById('reload') !== null)");
  const auto shown = harness_->wait_line("eval ", kWait, probe);
  ASSERT_TRUE(shown);
  EXPECT_THAT(shown->second, HasSubstr("The launcher's page stopped working|true"));

  const std::size_t before = front_end_->ready_count();
  harness_->send("eval document.getElementById('reload').click(); null");
  const auto again = front_end_->ready(before, kWait);
  ASSERT_TRUE(again);
  EXPECT_EQ(*parse(again->json).find("href"), json::Value(kStartAddress));
  expect_resolved(eval("tirnelTulvo.app.getName()"), "\"Tirnel Tulvo\"");
}

// Last: the page closes the window, which ends the process with status 0.
TEST_F(ShellWindow, ZzClosingTheWindowEndsTheProcess) {
  front_end_->send("tirnelTulvo.window.close()");
  EXPECT_EQ(harness_->wait_exit(kWait), 0) << harness_->error_output();
  EXPECT_TRUE(std::filesystem::is_directory(home_->fs() / "data" / "com.velmorak.tulvo"));
}

// The front end cannot be reached: the window says so, and loads it again on request.
// A port of 127.0.0.1 that was free a moment ago.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(ShellWindowFailure, UnreachableFrontEndShowsAFailurePageThatReloads) {
  // A port where nothing listens: connecting is refused at once.
  const std::string address = "http://127.0.0.1:" + std::to_string(free_port()) + "/tulvo/app";
  TempDir home;
  ChildProcess harness({TULVO_SHELL_HARNESS, address},
                       {{"XDG_DATA_HOME", (home.fs() / "data").string()},
                        {"XDG_CACHE_HOME", (home.fs() / "cache").string()},
                        {"NO_AT_BRIDGE", "1"},
                        {"NO_AT_BRIDGE", "1"},
                        {"https_proxy", ""},
                        {"http_proxy", ""}});
  ASSERT_TRUE(harness.started());
  ASSERT_TRUE(harness.wait_line("load-finished ", kWait, 0, " " + address))
      << harness.error_output();
  harness.send(
      "eval document.querySelector('h1').textContent + '|' + "
      "document.querySelector('.reason').textContent");
  const auto shown = harness.wait_line("eval ", kWait);
  ASSERT_TRUE(shown);
  EXPECT_THAT(shown->second,
              HasSubstr("The launcher's page could not be loaded|" + address + ": "));
  const std::size_t lines = harness.line_count();
  harness.send("eval document.getElementById('reload').click(); null");
  // Loading again fails again, and shows the page again.
  EXPECT_TRUE(harness.wait_line("load-finished ", kWait, lines, " " + address));
}

}  // namespace
}  // namespace tulvo::shell
