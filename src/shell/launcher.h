#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/app_context.h"
#include "platform/os_error.h"
#include "platform/thread.h"
#include "shell/shell.h"

// The program entry: the application context is built on a thread of its own with an 8 MiB
// stack while the main thread waits, then the shell is built with it and the command handler,
// and its event loop runs until the window closes. A failed start-up writes its text to the
// standard error stream and ends the process with exit status 101.
namespace tulvo::shell {

// The context thread's name and stack.
inline constexpr std::string_view kContextThreadName = "tulvo-context";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The exit status of a failed start-up.
inline constexpr int kStartupFailureStatus = 101;

// What start-up is made of. main() gives the real ones and the command dispatcher; a test
// replaces one to see start-up fail there.
struct LauncherSeams {
  using StartThread = std::function<platform::OsResult<platform::Thread>(
      std::string_view name, std::size_t stack_size, std::function<void()> body)>;
  using BuildContext = std::function<Result<config::AppContext>(config::EmbeddedAssets)>;
  using BuildShell = std::function<Result<std::unique_ptr<App>>(Builder, config::AppContext)>;

  // The program's only command handler.
  CommandHandler handler;
  StartThread start_thread = &platform::Thread::start;
  BuildContext build_context = [](config::EmbeddedAssets assets) {
    return config::build_app_context(std::move(assets));
  };
  BuildShell build_shell = [](Builder builder, config::AppContext context) {
    return std::move(builder).build(std::move(context));
  };
};

// Builds the context with the embedded-asset set; the body of the context thread.
Result<config::AppContext> context_thread_body(const LauncherSeams::BuildContext& build_context,
                                               config::EmbeddedAssets assets);

// Start-up up to the built shell: the application, or the text that a failed start-up
// writes to the standard error stream (one line, ending in a line break).
Expected<std::unique_ptr<App>, std::string> start_launcher(const LauncherSeams& seams);

// The whole program: start-up, then the shell's event loop. Never returns: the shell ends the
// process when its window closes (status 0), a failed start-up with status 101.
[[noreturn]] void run_launcher(const LauncherSeams& seams);

}  // namespace tulvo::shell
