// The program entry's start-up: the context built on its own thread with an 8 MiB stack, and
// the three failures that end the process with status 101 and a text on standard error.
#include "shell/launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "config/app_context.h"
#include "platform/os_error.h"
#include "platform/thread.h"

namespace tulvo::shell {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;

// Stands for the shell: the context it was built with, and whether it ran.
class FakeApp final : public App {
 public:
  [[noreturn]] void run(EventCallback) override { std::exit(0); }
};

// The seams with a shell build that records what it was given and fails.
struct Recorder {
  std::string thread_name;
  std::size_t stack_size = 0;
  std::thread::id context_thread;
  std::string product_name;
  bool handler_set = false;
};

LauncherSeams recording_seams(std::shared_ptr<Recorder> seen) {
  LauncherSeams seams;
  seams.handler = [](commands::CommandCall) { return true; };
  seams.start_thread = [seen](std::string_view name, std::size_t stack,
                              std::function<void()> body) {
    seen->thread_name = std::string(name);
    seen->stack_size = stack;
    return platform::Thread::start(name, stack, std::move(body));
  };
  seams.build_context = [seen](config::EmbeddedAssets assets) {
    seen->context_thread = std::this_thread::get_id();
    return config::build_app_context(std::move(assets));
  };
  seams.build_shell = [seen](Builder, config::AppContext context) -> Result<std::unique_ptr<App>> {
    seen->product_name = context.identity.name;
    return std::make_unique<FakeApp>();
  };
  return seams;
}

TEST(StartLauncher, BuildsTheContextOnAnEightMebibyteThreadAndHandsItToTheShell) {
  auto seen = std::make_shared<Recorder>();
  auto app = start_launcher(recording_seams(seen));
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(seen->thread_name, "tulvo-context");
  EXPECT_EQ(seen->stack_size, 8u * 1024 * 1024);
  EXPECT_NE(seen->context_thread, std::this_thread::get_id());
  EXPECT_EQ(seen->product_name, "Tirnel Tulvo");
}

// The text of each failure, exactly as it goes to standard error.
struct FailureCase {
  const char* name;
  LauncherSeams seams;
  std::string text;
};

std::vector<FailureCase> failure_cases() {
  const platform::OsError no_thread = platform::OsError::from_code(
#ifdef _WIN32
      8  // ERROR_NOT_ENOUGH_MEMORY
#else
      11  // EAGAIN
#endif
  );
  std::vector<FailureCase> cases;

  LauncherSeams thread_fails;
  thread_fails.start_thread = [no_thread](std::string_view, std::size_t, std::function<void()>)
      -> platform::OsResult<platform::Thread> { return std::unexpected(no_thread); };
  cases.push_back({"ThreadCannotStart", thread_fails,
                   "unable to create thread with 8MiB stack: " + no_thread.text() + "\n"});

  LauncherSeams context_fails;
  context_fails.build_context = [](config::EmbeddedAssets assets) {
    config::BuiltInTexts texts;
    texts.frontend_url = "https://";
    return config::build_app_context(std::move(assets), texts);
  };
  cases.push_back(
      {"ContextFails", context_fails, std::string(config::kContextFailure) + "empty host\n"});

  LauncherSeams context_throws;
  context_throws.build_context = [](config::EmbeddedAssets) -> Result<config::AppContext> {
    throw std::bad_alloc();
  };
  cases.push_back({"ContextEndsByException", context_throws,
                   std::string(config::kContextFailure) + "std::bad_alloc\n"});

  LauncherSeams shell_fails;
  shell_fails.build_shell = [](Builder, config::AppContext) -> Result<std::unique_ptr<App>> {
    return fail("cannot open display :42");
  };
  cases.push_back({"ShellCannotBeBuilt", shell_fails,
                   "failed to run Tirnel Tulvo launcher: cannot open display :42\n"});
  return cases;
}

TEST(StartLauncher, FailuresGiveTheirTexts) {
  for (const FailureCase& c : failure_cases()) {
    auto app = start_launcher(c.seams);
    ASSERT_FALSE(app.has_value()) << c.name;
    EXPECT_EQ(app.error(), c.text) << c.name;
  }
}

// In a child process: status 101 and exactly the text on standard error, no window.
TEST(RunLauncherDeathTest, FailedStartUpEndsWithStatus101AndItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(run_launcher(c.seams), ::testing::ExitedWithCode(101), StrEq(c.text));
  }
}

// The real shell of this system, built without what it needs: on Windows the web view that
// this build lacks, elsewhere a display.
TEST(RunLauncherDeathTest, RealShellThatCannotBeBuiltEndsWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifndef _WIN32
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("GDK_BACKEND", "x11", 1);
#endif
  LauncherSeams seams;
  seams.handler = [](commands::CommandCall) { return false; };
  EXPECT_EXIT(run_launcher(seams), ::testing::ExitedWithCode(101),
              StartsWith("failed to run Tirnel Tulvo launcher: "));
}

}  // namespace
}  // namespace tulvo::shell
