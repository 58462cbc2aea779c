// The call channel without a window: requests as the web view would hand them over, checked,
// read, queued and answered.
#include "shell/channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "config/app_context.h"
#include "config/shell_script.h"
#include "json/value.h"
#include "shell/failure_page.h"

namespace tulvo::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What became of one request.
struct Record {
  // Set by read_body, so the refusal tests can prove the payload was never read.
  bool body_read = false;
  // Counts calls to respond; every test expects exactly one, so a second answer would show up as
  // 2.
  int answers = 0;
  // Holds the last response given, empty until the channel answers.
  std::optional<ChannelResponse> response;
};

// Reports into a Record shared with the test, so the outcome stays visible after the channel takes
// ownership of the request through its unique_ptr.
class FakeRequest final : public ChannelRequest {
 public:
  FakeRequest(std::shared_ptr<Record> record, std::map<std::string, std::string> headers,
              std::string body, std::string method = "POST")
      : record_(std::move(record)),
        headers_(std::move(headers)),
        body_(std::move(body)),
        method_(std::move(method)) {}

  std::string method() const override { return method_; }
  // Compares names without regard to ASCII case, so the lowercase "content-type" and "origin" keys
  // that send stores match however the channel spells them.
  std::optional<std::string> header(std::string_view name) const override {
    for (const auto& [key, value] : headers_) {
      if (equal_ignoring_ascii_case(key, name))
        return value;
    }
    return std::nullopt;
  }
  // Always succeeds; it marks the record first so that any read, even one whose result is dropped,
  // is seen.
  Expected<std::string, std::string> read_body() override {
    record_->body_read = true;
    return body_;
  }
  // Keeps only the latest response, while answers counts them all.
  void respond(ChannelResponse response) override {
    ++record_->answers;
    record_->response = std::move(response);
  }

 private:
  std::shared_ptr<Record> record_;
  std::map<std::string, std::string> headers_;
  std::string body_;
  std::string method_;
};

// Gives the same label for window and web view, and a page address each test case may change.
class FakeWindow final : public ShellWindow {
 public:
  std::string window_label = "main";
  // The address the window shows; none when it cannot be read.
  std::optional<std::string> page = "http://localhost:3000/tulvo/app";
  int closes = 0;

  std::string label() const override { return window_label; }
  std::string webview_label() const override { return window_label; }
  // With no page set, it fails as a closed window would; the channel must then refuse the call.
  Expected<std::string, std::string> page_url() const override {
    if (!page)
      return std::unexpected("window main has closed");
    return *page;
  }
  // Only counted; the shell:window|close test expects one close.
  void close() override { ++closes; }
};

class Channel : public ::testing::Test {
 protected:
  // Dereferences build_app_context's result directly, so the fixture relies on empty embedded
  // assets giving a context.
  Channel() : context_(*config::build_app_context(config::EmbeddedAssets{})) {}

  // The handler the channel runs: answers with the name and payload it got, or not at all.
  CallChannel channel(bool handles = true) {
    // Each call's name is recorded before the handler decides, so calls_ also lists calls it
    // declines, as in the not-found test.
    return CallChannel(context_, [this, handles](commands::CommandCall call) {
      calls_.push_back(call.name);
      if (!handles)
        return false;
      const bool bytes = std::holds_alternative<commands::RawPayload>(call.payload);
      call.responder.resolve(
          bytes ? json::to_json(json::Value(std::get<commands::RawPayload>(call.payload).bytes))
                : json::to_json(std::get<json::Value>(call.payload)));
      return true;
    });
  }

  // The origin header is added only when one is given, so std::nullopt models a frame that names
  // no origin; every request comes from window_.
  std::shared_ptr<Record> send(CallChannel& channel, std::string command,
                               std::optional<std::string> origin = "http://localhost:3000",
                               std::string body = "{}", std::string type = "application/json",
                               std::string method = "POST") {
    auto record = std::make_shared<Record>();
    std::map<std::string, std::string> headers{{"content-type", type},
                                               {"Tulvo-Command", std::move(command)}};
    if (origin)
      headers["origin"] = *origin;
    channel.receive(std::make_unique<FakeRequest>(record, headers, std::move(body), method),
                    window_);
    return record;
  }

  config::AppContext context_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::vector<std::string> calls_;
};

TEST_F(Channel, AcceptedCallReachesTheHandlerWithItsPayload) {
  CallChannel c = channel();
  auto json = send(c, "get_status", "http://localhost:3000", R"({"gamePath":"x"})");
  EXPECT_EQ(json->answers, 1);
  EXPECT_EQ(json->response->status, 200);
  EXPECT_EQ(json->response->body, R"({"gamePath":"x"})");
  EXPECT_EQ(json->response->allow_origin, "http://localhost:3000");

  auto bytes = send(c, "get_status", "https://velmorak.com", std::string("\x01\x00\x02", 3),
                    "application/octet-stream");
  EXPECT_EQ(bytes->response->body, R"("\u0001\u0000\u0002")");

  // An empty body reaches the handler as the empty object {}.
  auto empty = send(c, "get_app_info", "http://localhost:3000", "");
  EXPECT_EQ(empty->response->body, "{}");
  // The name travels percent-encoded.
  auto encoded = send(c, "get%5Fapp%5finfo");
  EXPECT_EQ(encoded->response->status, 200);
  EXPECT_THAT(calls_, ElementsAre("get_status", "get_status", "get_app_info", "get_app_info"));
}

// Refused before the payload is read, with the name exactly as sent.
TEST_F(Channel, RefusedCallsAreAnsweredAtOnceAndNothingIsRead) {
  struct Case {
    const char* command;
    std::optional<std::string> origin;
    const char* text;
  };
  const Case cases[] = {
      {"install_tulvo", "http://localhost:3001", "Command install_tulvo not allowed by ACL"},
      {"install_tulvo", "http://127.0.0.1:3000", "Command install_tulvo not allowed by ACL"},
      {"install_tulvo", "http://velmorak.com", "Command install_tulvo not allowed by ACL"},
      {"install_tulvo", std::nullopt, "Command install_tulvo not allowed by ACL"},
      {"install_tulvo", "null", "Command install_tulvo not allowed by ACL"},
      {"Install_tulvo", "http://localhost:3000", "Command Install_tulvo not allowed by ACL"},
      {"get_status%20", "http://localhost:3000", "Command get_status  not allowed by ACL"},
      {"shell:app|name", "http://localhost:3001", "Command shell:app|name not allowed by ACL"},
      {"%FF", "http://localhost:3000", "Command \xEF\xBF\xBD not allowed by ACL"},
  };
  CallChannel c = channel();
  // One channel serves all cases, so a refusal leaves it able to answer the next request.
  for (const Case& k : cases) {
    auto record = send(c, k.command, k.origin);
    EXPECT_FALSE(record->body_read) << k.command;
    ASSERT_EQ(record->answers, 1);
    EXPECT_EQ(record->response->status, 400);
    EXPECT_EQ(record->response->body, json::to_json(json::Value(k.text)));
    // The origin is echoed into allow_origin even on refusal, and left empty when the request
    // named none.
    EXPECT_EQ(record->response->allow_origin, k.origin);
  }
  EXPECT_TRUE(calls_.empty());
}

// Both the page the window shows and the frame that calls must be allowed: the front end
// framed by a foreign page has no rights, nor has a foreign frame inside the front end.
TEST_F(Channel, CallsAreJudgedByTheWindowsPageAndTheCallingFrame) {
  struct Case {
    std::optional<std::string> page;
    std::optional<std::string> origin;
    bool accepted;
  };
  const Case cases[] = {
      {"http://localhost:3000/tulvo/app", "http://localhost:3000", true},
      {"https://velmorak.com/tulvo/app/settings?x#y", "https://velmorak.com", true},
      {"https://velmorak.com/", "http://localhost:3000", true},
      // A foreign page around an allowed frame.
      {"http://localhost:3001/top", "http://localhost:3000", false},
      {"https://example.org/", "https://velmorak.com", false},
      {"http://velmorak.com/tulvo/app", "https://velmorak.com", false},
      {"about:blank", "http://localhost:3000", false},
      // An allowed page around a foreign frame.
      {"http://localhost:3000/tulvo/app", "http://localhost:3001", false},
      {"https://velmorak.com/tulvo/app", "https://example.org", false},
      // A page address that cannot be read, or is no address.
      {std::nullopt, "http://localhost:3000", false},
      {"", "http://localhost:3000", false},
      // A frame that names no origin, or an opaque one.
      {"http://localhost:3000/tulvo/app", std::nullopt, false},
      {"http://localhost:3000/tulvo/app", "null", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.page.value_or("(unreadable)") + " / " + k.origin.value_or("(no origin)"));
    window_->page = k.page;
    calls_.clear();
    // A fresh channel per case, with calls_ cleared, so the handler count below belongs to this
    // case alone.
    CallChannel c = channel();
    // A handler command and a command the shell answers itself pass the same check; only
    // get_app_info reaches the handler, hence at most one recorded call.
    for (const char* command : {"get_app_info", "shell:app|name"}) {
      auto record = send(c, command, k.origin);
      ASSERT_EQ(record->answers, 1);
      EXPECT_EQ(record->response->allow_origin, k.origin);
      if (k.accepted) {
        EXPECT_EQ(record->response->status, 200);
        EXPECT_TRUE(record->body_read);
      } else {
        EXPECT_EQ(record->response->status, 400);
        EXPECT_EQ(record->response->body,
                  json::to_json(json::Value(fill("Command {} not allowed by ACL", {command}))));
        EXPECT_FALSE(record->body_read);
      }
    }
    EXPECT_EQ(calls_.size(), k.accepted ? 1u : 0u);
  }
}

TEST_F(Channel, ShellOwnCommandsAndNotFound) {
  // The handler declines everything, so the shell:… answers come from the channel itself; "%7C"
  // decodes to "|".
  CallChannel c = channel(/*handles=*/false);
  EXPECT_EQ(send(c, "shell:app|name")->response->body, "\"Tirnel Tulvo\"");
  EXPECT_EQ(send(c, "shell:app%7Cversion")->response->body, "\"0.1.0\"");
  EXPECT_EQ(send(c, "shell:app|identifier")->response->body, "\"com.velmorak.tulvo\"");
  auto close = send(c, "shell:window|close");
  EXPECT_EQ(close->response->body, "null");
  EXPECT_EQ(window_->closes, 1);
  EXPECT_TRUE(calls_.empty());

  // get_status is first offered to the handler, which appears in calls_, and only after it
  // declines is the call answered as not found.
  auto not_found = send(c, "get_status");
  EXPECT_EQ(not_found->response->status, 400);
  EXPECT_EQ(not_found->response->body, "\"Command get_status not found\"");
  EXPECT_THAT(calls_, ElementsAre("get_status"));
}

TEST_F(Channel, MalformedRequestsAreRejected) {
  CallChannel c = channel();
  // Only POST is accepted; any other method gets 405.
  EXPECT_EQ(send(c, "get_status", "http://localhost:3000", "{}", "application/json", "GET")
                ->response->status,
            405);
  // "%5" is a truncated escape, so the name cannot be decoded at all.
  EXPECT_EQ(send(c, "get%5")->response->body, "\"the request names no command\"");
  // A body that is not JSON is refused before the handler runs.
  auto bad_json = send(c, "get_status", "http://localhost:3000", "{");
  EXPECT_THAT(bad_json->response->body, HasSubstr("invalid JSON arguments for command get_status"));
  EXPECT_TRUE(calls_.empty());
}

// A call that arrives while another runs (from a nested event loop) runs after it, in order.
TEST_F(Channel, CallsArrivingDuringACallWaitTheirTurn) {
  std::vector<std::string> events;
  std::shared_ptr<Record> second;
  // Held through a pointer so the handler, capturing by reference, can send to the channel it
  // belongs to.
  std::unique_ptr<CallChannel> c;
  c = std::make_unique<CallChannel>(context_, [&](commands::CommandCall call) {
    events.push_back("start " + call.name);
    if (call.name == "pick_game_directory") {
      // Sent from inside the running handler, standing in for a nested event loop; it must not be
      // answered until the first call ends.
      second = send(*c, "get_app_info");
      events.push_back(second->answers == 0 ? "queued" : "ran early");
    }
    events.push_back("end " + call.name);
    call.responder.resolve("null");
    return true;
  });
  auto first = send(*c, "pick_game_directory");
  EXPECT_THAT(events, ElementsAre("start pick_game_directory", "queued", "end pick_game_directory",
                                  "start get_app_info", "end get_app_info"));
  EXPECT_EQ(first->answers, 1);
  EXPECT_EQ(second->answers, 1);
}

// A handler that takes a call and drops it unanswered still leaves no Promise open.
TEST_F(Channel, ACallEndingUnansweredIsStillAnsweredOnce) {
  // Claims the call but never resolves its responder; the channel still answers once with "was not
  // answered".
  CallChannel c(context_, [](commands::CommandCall) { return true; });
  auto record = send(c, "get_status");
  EXPECT_EQ(record->answers, 1);
  EXPECT_EQ(record->response->body, "\"Command get_status was not answered\"");
}

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOnes) {
  EXPECT_EQ(percent_decode("get%5Fstatus"), "get_status");
  EXPECT_EQ(percent_decode("%D0%B8"), "\xD0\xB8");
  // An escaped NUL is kept as a byte inside the result.
  EXPECT_EQ(percent_decode("a%00b"), std::string("a\0b", 3));
  EXPECT_EQ(percent_decode(""), "");
  // A "%" without two hex digits after it, or with a non-hex digit, makes the whole input
  // undecodable.
  EXPECT_EQ(percent_decode("%"), std::nullopt);
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%G0"), std::nullopt);
}

// The embedded script must carry the call address, header name and bytes media type as quoted
// literals, keeping it in step with the C++ constants.
TEST(ScriptInterface, PostsToTheChannelWithTheCommandHeader) {
  EXPECT_THAT(std::string(config::kShellScript), HasSubstr('"' + std::string(kCallAddress) + '"'));
  EXPECT_THAT(std::string(config::kShellScript),
              HasSubstr('"' + std::string(kCommandHeader) + '"'));
  EXPECT_THAT(std::string(config::kShellScript),
              HasSubstr('"' + std::string(kBytesMediaType) + '"'));
}

TEST(FailurePage, EscapesEveryText) {
  EXPECT_EQ(escape_html(R"(<a href="x">&'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  // Every argument is escaped, and the invalid byte \xFF becomes U+FFFD, so no literal <script>
  // survives.
  const std::string page = failure_page("<h>", "s&s", "https://x/?a=<script>\xFF");
  EXPECT_THAT(page, HasSubstr("<h1>&lt;h&gt;</h1>"));
  EXPECT_THAT(page, HasSubstr("<p>s&amp;s</p>"));
  EXPECT_THAT(page, HasSubstr("https://x/?a=&lt;script&gt;\xEF\xBF\xBD"));
  EXPECT_THAT(page, ::testing::Not(HasSubstr("<script>")));
}

}  // namespace
}  // namespace tulvo::shell
