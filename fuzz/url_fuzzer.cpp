// Fuzzes the address parser with arbitrary text, alone and against a base address.
//
// Input: the first byte chooses the form. Even: the rest is parsed on its own. Odd: the rest
// is cut at its first line feed into a base text and a reference (the parser drops line feeds
// anyway, so the cut costs no reachable input).
//
// Invariants:
//   - a failure is one of the parser's eight reasons;
//   - a parsed address is printable ASCII, begins with its scheme and ":", and its href parses
//     again, alone and against any base, to the same href (serializing is idempotent);
//   - the parts the address reports are found in its href;
//   - against the address, "#x" swaps its fragment, "" drops it, and its own path, query and
//     fragment give it back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "url/url.h"

namespace {

using tulvo::url::Url;

[[noreturn]] void violated(std::string_view what, std::string_view a, std::string_view b = {}) {
  tulvo::fuzz::violated(what, "[" + std::string(a) + "]\n[" + std::string(b) + "]");
}

bool is_reason(tulvo::url::ParseError error) {
  namespace u = tulvo::url;
  for (u::ParseError reason :
       {u::kEmptyHost, u::kInvalidDomain, u::kInvalidPort, u::kInvalidIpv4, u::kInvalidIpv6,
        u::kInvalidDomainCharacter, u::kRelativeWithoutBase, u::kRelativeWithOpaqueBase}) {
    if (error == reason)
      return true;
  }
  return false;
}

void check_parsed(const Url& url, const Url* base) {
  const std::string& href = url.href();
  for (char c : href) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E)
      violated("href holds a byte that is not printable ASCII", href);
  }
  if (!href.starts_with(std::string(url.scheme()) + ":"))
    violated("href does not begin with the scheme", href, url.scheme());
  if (url.host() && href.find(*url.host()) == std::string::npos)
    violated("host not in href", href, *url.host());
  if (href.find(url.path()) == std::string::npos)
    violated("path not in href", href, url.path());

  auto again = tulvo::url::parse(href);
  if (!again)
    violated("href does not parse again", href, again.error().reason());
  if (again->href() != href)
    violated("href parses again to another href", href, again->href());
  if (again->has_opaque_path() != url.has_opaque_path() || again->host() != url.host() ||
      again->port() != url.port() || again->path() != url.path() || again->query() != url.query() ||
      again->fragment() != url.fragment()) {
    violated("href parses again to other parts", href, again->href());
  }
  // References that only swap the fragment, or name the address's own path and query.
  const std::string without_fragment =
      url.fragment() ? href.substr(0, href.size() - url.fragment()->size() - 1) : href;
  auto fragment_only = tulvo::url::parse("#x", url);
  if (!fragment_only || fragment_only->href() != without_fragment + "#x")
    violated("\"#x\" against the address", href);
  if (!url.has_opaque_path()) {
    auto empty = tulvo::url::parse("", url);
    if (!empty || empty->href() != without_fragment)
      violated("\"\" against the address", href);
    if (!url.path().starts_with("//")) {
      std::string own(url.path());
      if (url.query())
        own += "?" + std::string(*url.query());
      if (url.fragment())
        own += "#" + std::string(*url.fragment());
      auto same = tulvo::url::parse(own, url);
      if (!same || same->href() != href)
        violated("its own path, query and fragment against the address", href, own);
    }
  }
  if (base != nullptr) {
    auto against_base = tulvo::url::parse(href, *base);
    if (!against_base || against_base->href() != href)
      violated("href resolves against a base to another address", href, base->href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    auto url = tulvo::url::parse(input);
    if (!url) {
      if (!is_reason(url.error()))
        violated("unknown failure reason", input, url.error().reason());
      return 0;
    }
    check_parsed(*url, nullptr);
    return 0;
  }

  const std::size_t cut = input.find('\n');
  const std::string_view base_text = input.substr(0, cut);
  const std::string_view reference =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  auto base = tulvo::url::parse(base_text);
  if (!base) {
    if (!is_reason(base.error()))
      violated("unknown failure reason", base_text, base.error().reason());
    return 0;
  }
  check_parsed(*base, nullptr);
  auto url = tulvo::url::parse(reference, *base);
  if (!url) {
    if (!is_reason(url.error()))
      violated("unknown failure reason", reference, url.error().reason());
    return 0;
  }
  check_parsed(*url, &*base);
  return 0;
}
