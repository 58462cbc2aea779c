#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/expected.h"
#include "json/value.h"

// A command call as the web-view shell hands it to the dispatcher: the command's name, its
// payload, the window that made it and the responder through which it is answered.
namespace tulvo::commands {

// The window whose web view made the call, as the shell sees it. The shell makes one for each
// call; a test hands in a fake.
class CallingWindow {
 public:
  virtual ~CallingWindow() = default;

  // The window's own label, such as "main".
  virtual std::string label() const = 0;
  // The label of the web view that made the call; a plain web-view window gives its web view
  // its own label.
  virtual std::string webview_label() const = 0;
  // The address of the page that the window's web view shows now, read at the moment of the
  // call; or the shell's reason why it cannot be read.
  virtual Expected<std::string, std::string> page_url() const = 0;
};

// Answers one call. The first answer is delivered; any later one is dropped, so the page never
// receives two answers for one call. Moved, never copied.
class Responder {
 public:
  using Resolve = std::function<void(std::string json_text)>;
  using Reject = std::function<void(json::Value error)>;

  Responder(Resolve resolve, Reject reject)
      : resolve_(std::move(resolve)), reject_(std::move(reject)) {}
  Responder(Responder&&) = default;
  Responder& operator=(Responder&&) = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Resolves the call with a JSON text.
  void resolve(std::string json_text);
  // Rejects the call with a JSON value (the dispatcher always sends a string).
  void reject(json::Value error);

  bool answered() const { return answered_; }

 private:
  Resolve resolve_;
  Reject reject_;
  bool answered_ = false;
};

// Arguments that the page sent as a byte buffer instead of a JSON value.
struct RawPayload {
  std::string bytes;
};

using Payload = std::variant<json::Value, RawPayload>;

struct CommandCall {
  std::string name;
  // Normally a JSON object whose members are the named arguments.
  Payload payload;
  // The calling window; kept by the dispatcher only for the length of the call.
  std::shared_ptr<const CallingWindow> window;
  Responder responder;
};

}  // namespace tulvo::commands
