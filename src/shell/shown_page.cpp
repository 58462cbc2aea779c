#include "shell/shown_page.h"

#include "url/url.h"

namespace tulvo::shell {
namespace {

// Whether two addresses have the same origin: scheme, host and port, for the schemes whose
// origin is made of them. Every other address has an opaque origin, the same as no other.
bool same_origin(std::string_view first, std::string_view second) {
  const auto a = url::parse(first);
  const auto b = url::parse(second);
  if (!a || !b || !url::is_special_scheme(a->scheme()) || a->scheme() == "file")
    return false;
  return a->scheme() == b->scheme() && a->host() == b->host() && a->port() == b->port();
}

}  // namespace

void ShownPage::load_committed(std::string_view address) {
  loading_ = false;
  if (address.empty())
    address_.reset();
  else
    address_ = std::string(address);
}

void ShownPage::address_changed(std::string_view address) {
  if (loading_ || !address_ || !same_origin(*address_, address))
    return;
  address_ = std::string(address);
}

}  // namespace tulvo::shell
