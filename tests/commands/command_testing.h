#pragma once

// A fake of the calling window, and a way to run one command call through the dispatcher and
// see how it was answered.

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "commands/call.h"
#include "commands/dispatcher.h"
#include "json/value.h"
#include "platform/system.h"
#include "testing/fake_system.h"

namespace tulvo::commands::testing {

// A window showing a page, or one whose page address the shell cannot read.
class FakeWindow final : public CallingWindow {
 public:
  std::string window_label = "main";
  std::string view_label = "main";
  Expected<std::string, std::string> page = std::string("https://velmorak.com/tulvo/app");
  mutable int page_reads = 0;

  std::string label() const override { return window_label; }
  std::string webview_label() const override { return view_label; }
  Expected<std::string, std::string> page_url() const override {
    ++page_reads;
    return page;
  }
};

using tulvo::testing::FakeSystem;

// How one call was answered.
struct Outcome {
  bool handled = false;
  int answers = 0;
  std::optional<std::string> resolved;  // the JSON text
  std::optional<json::Value> rejected;

  // The rejection's text; fails the test when the call was not rejected with a string.
  std::string error() const {
    EXPECT_TRUE(rejected.has_value()) << "resolved with " << resolved.value_or("(nothing)");
    if (!rejected || !rejected->is_string())
      return "(not rejected with a string)";
    return rejected->as_string();
  }
};

// A JSON value from its text; fails the test when the text is not JSON.
inline json::Value json_value(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

// The text as a JSON string.
inline std::string json_string(std::string_view text) {
  return json::to_json(json::Value(text));
}

inline Outcome call_command(
    std::string name, Payload payload, const platform::System& system,
    std::shared_ptr<const CallingWindow> window = std::make_shared<FakeWindow>()) {
  auto outcome = std::make_shared<Outcome>();
  Responder responder(
      [outcome](std::string text) {
        ++outcome->answers;
        outcome->resolved = std::move(text);
      },
      [outcome](json::Value error) {
        ++outcome->answers;
        outcome->rejected = std::move(error);
      });
  outcome->handled = dispatch_command(
      CommandCall{std::move(name), std::move(payload), std::move(window), std::move(responder)},
      system);
  return *outcome;
}

// A call whose payload is the JSON text.
inline Outcome call_json(
    std::string name, std::string_view payload, const platform::System& system,
    std::shared_ptr<const CallingWindow> window = std::make_shared<FakeWindow>()) {
  return call_command(std::move(name), json_value(payload), system, std::move(window));
}

}  // namespace tulvo::commands::testing
