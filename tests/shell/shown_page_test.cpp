// The page address of a window, told what its web view does in the orders in which WebKitGTK
// tells it (a load started by the page, by the shell or by the user; redirects, failures,
// replaced loads, navigations within a document).
#include "shell/shown_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tulvo::shell {
namespace {

constexpr char kFrontEnd[] = "http://localhost:3000/tulvo/app";
constexpr char kForeign[] = "http://localhost:3001/top";

// One thing the web view tells: a load started (or the shell starts one), committed at an
// address, failed before its commit; or its own address changed.
struct Event {
  enum Kind { kStarted, kCommitted, kFailed, kAddress } kind;
  std::string address;
};

Event started() {
  return {Event::kStarted, {}};
}
Event committed(std::string address) {
  return {Event::kCommitted, std::move(address)};
}
Event failed() {
  return {Event::kFailed, {}};
}
Event address(std::string text) {
  return {Event::kAddress, std::move(text)};
}

struct Case {
  const char* name;
  std::vector<Event> events;
  std::optional<std::string> shown;
};

class ShownPageTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShownPageTest, FollowsTheCommittedPageAndItsOwnNavigations) {
  ShownPage page;
  for (const Event& event : GetParam().events) {
    switch (event.kind) {
      case Event::kStarted:
        page.load_started();
        break;
      case Event::kCommitted:
        page.load_committed(event.address);
        break;
      case Event::kFailed:
        page.load_failed_before_commit();
        break;
      case Event::kAddress:
        page.address_changed(event.address);
        break;
    }
  }
  EXPECT_EQ(page.address(), GetParam().shown);
}

std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

const std::string kFrontEndPushed = std::string(kFrontEnd) + "/deep?q#f";

INSTANTIATE_TEST_SUITE_P(
    Events, ShownPageTest,
    ::testing::Values(
        // The start address is the web view's address before anything is loaded.
        Case{"NoPageBeforeTheFirstCommit", {address(kFrontEnd), started()}, std::nullopt},
        Case{"FirstCommit", {address(kFrontEnd), started(), committed(kFrontEnd)}, kFrontEnd},
        Case{"CommitWithoutAnAddress",
             {committed(kFrontEnd), started(), committed("")},
             std::nullopt},
        // pushState, then a fragment: no load at all.
        Case{"NavigationsWithinTheDocument",
             {committed(kFrontEnd), address(std::string(kFrontEnd) + "/deep?q"),
              address(kFrontEndPushed)},
             kFrontEndPushed},
        // The address of a redirect's target comes long before that page does.
        Case{"RedirectToAnotherOriginWhileLoading",
             {committed(kFrontEnd), started(), address("http://localhost:3001/held")},
             kFrontEnd},
        Case{"RedirectToTheSameOriginWhileLoading",
             {committed(kFrontEnd), started(), address(std::string(kFrontEnd) + "/other")},
             kFrontEnd},
        Case{"RedirectedLoadCommits",
             {committed(kFrontEnd), started(), address(kForeign), committed(kForeign)},
             kForeign},
        // The web view gives back the shown page's address, then tells of the failure.
        Case{"FailedLoadKeepsThePage",
             {committed(kFrontEnd), started(), address(kForeign), address(kFrontEnd), failed()},
             kFrontEnd},
        Case{"NavigationsWithinTheDocumentAfterAFailedLoad",
             {committed(kFrontEnd), started(), failed(), address(kFrontEndPushed)},
             kFrontEndPushed},
        Case{"LoadReplacedByAnother",
             {committed(kFrontEnd), started(), address(kFrontEnd), failed(), started(),
              address(kForeign), committed(kForeign)},
             kForeign},
        // Back in the context menu: the address moves before the load is said to start.
        Case{"LoadStartedOutsideThePageToAnotherOrigin",
             {committed(kForeign), address(kFrontEnd)},
             kForeign},
        Case{"LoadStartedOutsideThePageCommits",
             {committed(kForeign), address(kFrontEnd), started(), committed(kFrontEnd)},
             kFrontEnd},
        // A failure page that the shell loads under the failed address.
        Case{"FailurePageOfTheShell",
             {committed(kFrontEnd), started(), failed(), started(),
              address(std::string(kFrontEnd) + "/gone")},
             kFrontEnd},
        Case{
            "AddressThatIsNoAddress", {committed(kFrontEnd), address("not an address")}, kFrontEnd},
        Case{"OpaqueAddressAfterAnOpaquePage",
             {committed("about:blank"), address("about:srcdoc")},
             "about:blank"}),
    case_name);

}  // namespace
}  // namespace tulvo::shell
