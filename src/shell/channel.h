#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "commands/call.h"
#include "config/app_context.h"
#include "shell/shell.h"

// The call channel from the page to the program: the page's script interface POSTs each call
// to the shell's own URI scheme; the channel checks the caller against the access rules,
// reads the payload, and hands the call to the shell's own commands or to the program's
// command handler, one call at a time, in the order the calls arrive. The web view's side
// (requests and responses) is each system's; everything here is the same on every system.
namespace tulvo::shell {

// The scheme of the call channel and the address that the script interface posts every call
// to. Registered as secure and CORS-enabled.
inline constexpr std::string_view kCallScheme = "tulvo-ipc";
inline constexpr std::string_view kCallAddress = "tulvo-ipc://localhost/call";

// The request header that carries the command name, its UTF-8 bytes percent-encoded. A header
// rather than the address's path: the URL parser would take names such as "." or ".." for
// dot segments and change them.
inline constexpr std::string_view kCommandHeader = "Tulvo-Command";

// The media type that marks a payload of raw bytes; any other payload is JSON text.
inline constexpr std::string_view kBytesMediaType = "application/octet-stream";

// An answer to one request. Status 200 carries the resolved JSON text, 400 the rejection's
// JSON value, 405 a request that was not a call (any method but POST).
struct ChannelResponse {
  int status = 200;
  std::string body;
  // Set on every answer to a request that named its origin, so that the calling frame, and
  // only it, can read the answer.
  std::optional<std::string> allow_origin;
};

// One request that reached the shell's scheme, as the web view hands it over.
class ChannelRequest {
 public:
  virtual ~ChannelRequest() = default;

  virtual std::string method() const = 0;
  // The value of a request header, by its name in any letter case.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // The request's body; or the web view's reason why it cannot be read.
  virtual Expected<std::string, std::string> read_body() = 0;
  // Sends the answer. Called once. A request whose page has gone away (navigated or closed)
  // drops it without harm.
  virtual void respond(ChannelResponse response) = 0;
};

// Window `main` as the channel sees it: the calling window of the program's commands, which
// the shell's own window command can also close.
class ShellWindow : public commands::CallingWindow {
 public:
  // Closes the window as its close button does; done after the current call returns.
  virtual void close() = 0;
};

// Runs work items one at a time, in the order they were posted. An item posted while another
// runs (a command that spins a nested event loop, such as a dialog's, lets the next request
// of the page arrive) waits until the running one, and every item before it, has returned.
class CallQueue {
 public:
  void post(std::move_only_function<void()> work);
  bool running() const { return running_; }

 private:
  std::deque<std::move_only_function<void()>> pending_;
  bool running_ = false;
};

// The bytes of a percent-encoded text ("a%5Fb%2Fc" gives "a_b/c"); none when an escape
// is malformed.
std::optional<std::string> percent_decode(std::string_view text);

class CallChannel {
 public:
  // `context` must outlive the channel.
  CallChannel(const config::AppContext& context, CommandHandler handler);

  // Takes one request from window `window`. The access check runs first; a refused call is
  // answered at once, and its payload is never read. An accepted call is queued and runs after
  // every call before it.
  void receive(std::unique_ptr<ChannelRequest> request, std::shared_ptr<ShellWindow> window);

 private:
  // The access check of one call: the command name exactly as sent, the window's and its web
  // view's labels, judged twice by the same rules. Once with the current address of the page
  // that the window shows, so that the front end framed inside a foreign page has no rights;
  // and once with the request's Origin header, the calling frame's own origin, so that a frame
  // of another origin inside the front end does not borrow the page's rights. Both must pass.
  // A page address that cannot be read, a request without an Origin and one with the opaque
  // origin "null" are refused.
  bool allows(std::string_view name, const ShellWindow& window,
              const std::optional<std::string>& origin) const;
  void run_call(std::string name, commands::Payload payload, std::shared_ptr<ShellWindow> window,
                commands::Responder responder);
  // Answers the shell's own commands; false for any other name.
  bool run_shell_command(std::string_view name, const std::shared_ptr<ShellWindow>& window,
                         commands::Responder& responder);

  const config::AppContext& context_;
  CommandHandler handler_;
  CallQueue queue_;
};

}  // namespace tulvo::shell
