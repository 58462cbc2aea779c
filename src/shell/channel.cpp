/*
 * Takes the page's calls over the shell's scheme. receive rejects anything but POST, decodes the
 * command name from its header, runs the access check, then reads and parses the body, and only
 * then queues the call on the CallQueue. The queued work tries the shell's own commands first,
 * then the program's handler, and otherwise rejects the call. Each accepted request is wrapped in
 * one shared Answer, held by both Responder callbacks and by the queued work. The page therefore
 * gets one reply even when nobody answers.
 */
#include "shell/channel.h"

#include <utility>

#include "base/text.h"
#include "config/access.h"
#include "config/permissions.h"
#include "json/value.h"

namespace tulvo::shell {
namespace {

// The status codes of ChannelResponse: a resolved JSON answer, a rejection's JSON value, and a
// request that was not POST.
constexpr int kResolved = 200;
constexpr int kRejected = 400;
constexpr int kNotACall = 405;

std::string json_text(std::string_view text) {
  return json::to_json(json::Value(text));
}

// The media type of a Content-Type value, without parameters or spaces, in lower case.
std::string media_type(std::string_view value) {
  // For example, "Application/Octet-Stream ; charset=x" is cut at ';', trimmed and lowered to
  // "application/octet-stream".
  return ascii_lowercase(trim_white_space(value.substr(0, value.find(';'))));
}

// The answer of one accepted call, sent once: by the responder, or by the channel when the
// handler did not take the call. Should the call end unanswered all the same, the page still
// gets an answer, so that its Promise never stays open.
class Answer {
 public:
  Answer(std::unique_ptr<ChannelRequest> request, std::optional<std::string> origin,
         std::string name)
      : request_(std::move(request)), origin_(std::move(origin)), name_(std::move(name)) {}
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    // send clears request_, so this runs only when neither a responder callback nor the channel
    // answered the call.
    if (request_)
      send(kRejected, json_text(fill("Command {} was not answered", {lossy_utf8(name_)})));
  }

  void send(int status, std::string body) {
    if (!request_)
      return;
    // The request is moved out before respond, so a second send, even one reached from inside
    // respond, finds nothing and returns.
    const std::unique_ptr<ChannelRequest> request = std::move(request_);
    request->respond(ChannelResponse{status, std::move(body), origin_});
  }

 private:
  std::unique_ptr<ChannelRequest> request_;
  std::optional<std::string> origin_;
  std::string name_;
};

}  // namespace

void CallQueue::post(std::move_only_function<void()> work) {
  pending_.push_back(std::move(work));
  if (running_)
    return;  // posted from inside a running item: it runs when that one has returned
  // The Reset guard clears running_ however the loop ends, including when an item throws, so a
  // later post still drains the queue.
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  // Items posted while next() runs join pending_ and are drained by this same loop, in order.
  while (!pending_.empty()) {
    // The item is moved out and popped before it runs, so a nested post that grows the deque does
    // not touch the running item.
    std::move_only_function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    next();
  }
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Each digit is bounds-checked on its own. "%4" at the end gives a low digit of -1 and fails,
    // and "%zz" fails because 'z' has no hex value.
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      return std::nullopt;
    // For "%2F", high is 2 and low is 15, which gives 47, the byte '/'; i then skips both digits.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

CallChannel::CallChannel(const config::AppContext& context, CommandHandler handler)
    : context_(context), handler_(std::move(handler)) {}

void CallChannel::receive(std::unique_ptr<ChannelRequest> request,
                          std::shared_ptr<ShellWindow> window) {
  // The Origin is read first, so every answer carries it as allow_origin, rejections included.
  std::optional<std::string> origin = request->header("Origin");
  const auto reject_now = [&](int status, std::string_view text) {
    request->respond(ChannelResponse{status, json_text(text), origin});
  };
  if (request->method() != "POST")
    return reject_now(kNotACall, "the call channel takes POST requests only");
  const std::optional<std::string> encoded = request->header(kCommandHeader);
  // A missing header and a malformed escape both leave name empty, and both are rejected the same
  // way.
  std::optional<std::string> name = encoded ? percent_decode(*encoded) : std::nullopt;
  if (!name)
    return reject_now(kRejected, "the request names no command");

  // The access check, before anything of the call is read or done.
  if (!allows(*name, *window, origin))
    return reject_now(kRejected, config::not_allowed_text(lossy_utf8(*name)));

  // The body is read only after the access check has passed.
  auto body = request->read_body();
  if (!body) {
    return reject_now(kRejected, fill("cannot read the arguments of command {}: {}",
                                      {lossy_utf8(*name), body.error()}));
  }
  commands::Payload payload;
  const std::optional<std::string> type = request->header("Content-Type");
  // Only the octet-stream media type gives raw bytes; a missing Content-Type falls through to
  // JSON.
  if (type && media_type(*type) == kBytesMediaType) {
    payload = commands::RawPayload{std::move(*body)};
  } else if (body->empty()) {
    // An empty body counts as an empty JSON object rather than a parse error.
    payload = json::Value(json::Value::Object{});
  } else {
    auto value = json::parse_value(*body);
    if (!value) {
      return reject_now(kRejected, fill("invalid JSON arguments for command {}: {}",
                                        {lossy_utf8(*name), value.error().full_text()}));
    }
    payload = std::move(*value);
  }

  // From here the request belongs to Answer. reject_now holds request by reference and must not be
  // used after this move.
  auto answer = std::make_shared<Answer>(std::move(request), std::move(origin), *name);
  // Both callbacks share the one Answer: whichever fires first sends, and any later call is
  // ignored.
  commands::Responder responder(
      [answer](std::string json) { answer->send(kResolved, std::move(json)); },
      [answer](json::Value error) { answer->send(kRejected, json::to_json(error)); });
  // Everything the call needs moves into the work item, which may run only after an earlier call,
  // still running, has returned.
  queue_.post([this, name = std::move(*name), payload = std::move(payload),
               window = std::move(window), responder = std::move(responder),
               answer = std::move(answer)]() mutable {
    // Shell commands are matched first, so a handler never sees those names.
    if (run_shell_command(name, window, responder))
      return;
    // With no handler set, handled is false and the call is rejected as not found.
    const bool handled =
        handler_ && handler_(commands::CommandCall{name, std::move(payload), std::move(window),
                                                   std::move(responder)});
    // When the handler took the call, the reply is left to the responder; Answer's destructor
    // covers a call that goes unanswered.
    if (!handled)
      answer->send(kRejected, json_text(fill("Command {} not found", {lossy_utf8(name)})));
  });
}

bool CallChannel::allows(std::string_view name, const ShellWindow& window,
                         const std::optional<std::string>& origin) const {
  // A frame that names no origin, or an opaque one, cannot be judged by it.
  if (!origin || *origin == "null")
    return false;
  const auto page = window.page_url();
  if (!page)
    return false;
  const std::string window_label = window.label();
  const std::string webview_label = window.webview_label();
  const config::AccessTable& access = context_.access;
  // Only the presence of a result matters here: the page address and the Origin must each pass the
  // same rules.
  return access.check(name, window_label, webview_label, *page).has_value() &&
         access.check(name, window_label, webview_label, *origin).has_value();
}

bool CallChannel::run_shell_command(std::string_view name,
                                    const std::shared_ptr<ShellWindow>& window,
                                    commands::Responder& responder) {
  using config::shell_command_key;
  // Names are compared exactly against the keys that shell_command_key builds.
  if (name == shell_command_key("app", "name")) {
    responder.resolve(json_text(context_.identity.name));
  } else if (name == shell_command_key("app", "version")) {
    responder.resolve(json_text(context_.identity.version.to_string()));
  } else if (name == shell_command_key("app", "identifier")) {
    responder.resolve(json_text(context_.config.identifier));
  } else if (name == shell_command_key("window", "close")) {
    // The answer goes out before close is asked for; per ShellWindow, the window itself closes
    // only after this call returns.
    responder.resolve("null");
    window->close();
  } else {
    return false;
  }
  return true;
}

}  // namespace tulvo::shell
