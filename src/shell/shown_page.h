#pragma once

#include <optional>
#include <string>
#include <string_view>

// The address of the page that a window shows, which the calls of that page are judged by and
// a relative manifest address resolves against. A web view's own address moves to the address
// being loaded before that page is there: at each redirect, and at once for a load started
// outside the page (the start address, a failure page, Back in the context menu). This one is
// the address of the page last committed, followed by that page's navigations within its
// document (pushState, fragment changes). The system's shell tells it what its web view does.
namespace tulvo::shell {

class ShownPage {
 public:
  // A load began in the web view, or the shell is about to start one itself.
  void load_started() { loading_ = true; }
  // The web view began to show the page of a load, at `address`.
  void load_committed(std::string_view address);
  // A load failed before its page was committed: the page shown stays.
  void load_failed_before_commit() { loading_ = false; }
  // The web view's own address changed. Taken only for a navigation within the shown page's
  // document: while no load is under way, and on the same origin, which such a navigation
  // never leaves (a load started outside the page moves the address before it is told of).
  void address_changed(std::string_view address);

  // None until the first page has been committed.
  const std::optional<std::string>& address() const { return address_; }

 private:
  std::optional<std::string> address_;
  bool loading_ = false;
};

}  // namespace tulvo::shell
