// tulvo-call: runs one launcher command through the command dispatcher, with no window, as the
// launcher's page would call it from window `main`.
//
//   tulvo-call [--page-url URL | --no-page-url] [--bytes] COMMAND [JSON]
//
// JSON is the command's arguments (an empty object when left out); with --bytes its text is
// sent as a raw-bytes payload instead. The page address of the calling window is URL, by
// default the configured front-end address; --no-page-url makes reading it fail.
//
// Exit status: 0 and the resolved JSON on standard output; 1 and the rejection as JSON on
// standard output; 2 when the dispatcher does not handle the name ("Command {} not found" on
// standard error) or the command line cannot be used.
#include <cstdio>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "commands/call.h"
#include "commands/dispatcher.h"
#include "config/constants.h"
#include "json/value.h"

namespace {

using tulvo::commands::CallingWindow;

constexpr int kResolved = 0;
constexpr int kRejected = 1;
constexpr int kNotHandled = 2;

constexpr char kUsage[] =
    "usage: tulvo-call [--page-url URL | --no-page-url] [--bytes] COMMAND [JSON]\n"
    "Runs COMMAND with the JSON arguments (default {}) as window `main` would call it.\n"
    "  --page-url URL  the calling page's address (default: the configured front end)\n"
    "  --no-page-url   reading the page's address fails\n"
    "  --bytes         send the JSON text as a raw-bytes payload\n"
    "Exit status: 0 resolved (JSON answer on standard output), 1 rejected (the rejection as\n"
    "JSON on standard output), 2 command not handled or unusable command line.\n";

// Window `main` of the launcher, showing the given page, or one whose address cannot be read.
class ToolWindow final : public CallingWindow {
 public:
  explicit ToolWindow(std::optional<std::string> page_url) : page_url_(std::move(page_url)) {}

  std::string label() const override { return std::string(tulvo::config::kMainWindowLabel); }
  std::string webview_label() const override { return label(); }
  tulvo::Expected<std::string, std::string> page_url() const override {
    if (!page_url_)
      return std::unexpected("the page address was withheld (--no-page-url)");
    return *page_url_;
  }

 private:
  std::optional<std::string> page_url_;
};

struct Options {
  std::optional<std::string> page_url = std::string(tulvo::config::kFrontendUrl);
  bool bytes = false;
  std::string command;
  std::optional<std::string> arguments;
};

int usage_error(std::string_view message) {
  std::fprintf(stderr, "tulvo-call: %.*s\n%s", static_cast<int>(message.size()), message.data(),
               kUsage);
  return kNotHandled;
}

void print_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool seen_page_option = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kResolved;
    }
    if (arg == "--page-url" || arg == "--no-page-url") {
      if (seen_page_option)
        return usage_error("give --page-url or --no-page-url once");
      seen_page_option = true;
      if (arg == "--no-page-url") {
        options.page_url.reset();
      } else {
        if (i + 1 >= argc)
          return usage_error("--page-url needs an address");
        options.page_url = argv[++i];
      }
    } else if (arg == "--bytes") {
      options.bytes = true;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.starts_with("--")) {
      return usage_error(tulvo::fill("unknown option {}", {arg}));
    } else {
      break;
    }
  }
  if (i >= argc)
    return usage_error("no command given");
  options.command = argv[i++];
  if (i < argc)
    options.arguments = argv[i++];
  if (i < argc)
    return usage_error("too many arguments");

  tulvo::commands::Payload payload;
  if (options.bytes) {
    payload = tulvo::commands::RawPayload{options.arguments.value_or("")};
  } else if (options.arguments) {
    auto parsed = tulvo::json::parse_value(*options.arguments);
    if (!parsed) {
      return usage_error(
          tulvo::fill("the arguments are not JSON: {}", {parsed.error().full_text()}));
    }
    payload = std::move(*parsed);
  } else {
    payload = tulvo::json::Value(tulvo::json::Value::Object{});
  }

  int status = kNotHandled;
  tulvo::commands::Responder responder(
      [&status](std::string json_text) {
        print_line(stdout, json_text);
        status = kResolved;
      },
      [&status](tulvo::json::Value error) {
        print_line(stdout, tulvo::json::to_json(error));
        status = kRejected;
      });
  const std::string name = options.command;
  const bool handled = tulvo::commands::dispatch_command(tulvo::commands::CommandCall{
      name, std::move(payload), std::make_shared<ToolWindow>(options.page_url),
      std::move(responder)});
  if (!handled) {
    print_line(stderr, tulvo::fill("Command {} not found", {name}));
    return kNotHandled;
  }
  return status;
}
