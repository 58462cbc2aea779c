#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "commands/call.h"
#include "config/app_context.h"

// The web-view shell: window `main` with its web view, the call channel from the page to the
// program's command handler, the access check of every call and the script interface injected
// into every page. One interface for every system; the build picks the implementation
// (GTK with WebKitGTK on Linux, shell_gtk.cpp; shell_win.cpp on Windows).
namespace tulvo::shell {

// The program's command handler: true when it handled the call (and answered it), false when
// the name is not one of its commands (the shell then answers "Command {} not found").
using CommandHandler = std::function<bool(commands::CommandCall)>;

// What the application tells the callback of its event loop.
enum class AppEvent {
  kReady,  // window `main` exists and its first page is loading
  kExit,   // the last window has closed; the process ends next
};
using EventCallback = std::function<void(AppEvent)>;

// A built shell application, ready to run.
class App {
 public:
  virtual ~App() = default;
  // Runs the event loop on the calling thread, which must be the thread that built the
  // application. On the loop's first turn window `main` is created and the first page
  // loads; when the window has closed, the process ends with exit status 0.
  [[noreturn]] virtual void run(EventCallback callback) = 0;
};

// Makes the shell application. Its defaults: a command handler that handles nothing.
class Builder {
 public:
  Builder();

  Builder& invoke_handler(CommandHandler handler);

  // The address that window `main` starts on in place of the front-end address, for a test
  // harness that runs the same shell against a test front end. The launcher never sets it,
  // and nothing else changes with it: the access rules and every other setting stay those of
  // the context.
  Builder& start_address(std::string address);

  // Sets up the shell for the context (the system's web-view runtime, the call channel),
  // taking the context over. Fails with the shell's reason, such as a display that cannot be
  // opened or a web-view runtime that this build lacks. Defined by each system's shell.
  Result<std::unique_ptr<App>> build(config::AppContext context) &&;

 private:
  CommandHandler handler_;
  std::optional<std::string> start_address_;
};

}  // namespace tulvo::shell
