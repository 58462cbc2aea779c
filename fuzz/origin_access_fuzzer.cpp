// Fuzzes the origin patterns and the access check of the launcher's own rules.
//
// Input: the first byte chooses the form; the rest is cut at line feeds into fields.
//   Even: command name, window label, web view label, page address: one call judged by the
//   access table that the program builds. Invariants: a call is accepted only from window
//   "main", for a granted command, from a page of the front end's origin or of the development
//   origin; from such a window and page every granted command is accepted; a refusal is
//   "Command {} not allowed by ACL"; the address as text and as parsed address judge alike.
//   Odd: a pattern text and an address. Invariants: compiling and matching never fail
//   unexpectedly; the address (when it has a host and a hierarchical path) is matched by the
//   pattern written from its own parts with every pattern character escaped.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/access.h"
#include "config/constants.h"
#include "config/origin_pattern.h"
#include "config/permissions.h"
#include "fuzz_support.h"
#include "url/url.h"

namespace {

using namespace tulvo;
using namespace tulvo::config;

[[noreturn]] void violated(std::string_view what, std::string_view a, std::string_view b = {}) {
  tulvo::fuzz::violated(what, "[" + std::string(a) + "]\n[" + std::string(b) + "]");
}

std::vector<std::string_view> fields(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t cut = text.find('\n');
    out.push_back(text.substr(0, cut));
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }
  out.push_back(text);
  return out;
}

struct Rules {
  AccessTable table;
  std::set<std::string, std::less<>> granted;
};

const Rules& rules() {
  static const Rules* built = [] {
    ManifestMap manifests = build_command_manifests();
    auto resolved =
        resolve_capability(tulvo_capability(kMainWindowLabel, kFrontendUrl, kDevOrigin), manifests);
    auto frontend = url::parse(kFrontendUrl);
    if (!resolved || !frontend)
      violated("the built-in rules do not resolve", kFrontendUrl);
    std::set<std::string, std::less<>> granted(kProgramCommands.begin(), kProgramCommands.end());
    for (const ShellCommand& c : kShellCommands) {
      if (c.in_default_set)
        granted.insert(shell_command_key(c.group, c.name));
    }
    granted.insert("shell:window|close");
    return new Rules{
        AccessTable(std::move(manifests), std::move(*resolved), {PageOrigin::of(*frontend)}),
        std::move(granted)};
  }();
  return *built;
}

// The origins whose pages may call: the front end's and the development origin.
bool allowed_origin(const url::Url& page) {
  const auto host = page.host();
  if (!host)
    return false;
  if (page.scheme() == "https" && *host == "velmorak.com" && !page.port())
    return true;
  return page.scheme() == "http" && *host == "localhost" && page.port() == 3000;
}

void judge_call(std::string_view command, std::string_view window, std::string_view webview,
                std::string_view page_text) {
  const Rules& r = rules();
  const auto by_text = r.table.check(command, window, webview, page_text);
  const auto page = url::parse(page_text);
  if (page) {
    const auto by_address = r.table.check(command, window, webview, *page);
    if (by_address.has_value() != by_text.has_value())
      violated("text and parsed address judged differently", command, page_text);
  }
  if (!by_text) {
    if (by_text.error().text != not_allowed_text(command))
      violated("unexpected refusal", by_text.error().text);
    const bool should_pass =
        window == "main" && r.granted.contains(command) && page && allowed_origin(*page);
    if (should_pass)
      violated("a granted call from window main and an allowed page was refused", command,
               page_text);
    return;
  }
  if (by_text->contexts.empty())
    violated("accepted without a context", command);
  if (window != "main")
    violated("accepted from a window other than main", window, command);
  if (!r.granted.contains(command))
    violated("accepted a command that is not granted", command);
  if (!page || !allowed_origin(*page))
    violated("accepted a page outside the allowed origins", page_text, command);
}

// The pattern text that names exactly the address's parts: every character that patterns
// read as syntax is escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("*:(){}+?\\").find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
  return out;
}

std::string literal_pattern(const url::Url& page) {
  std::string out(page.scheme());
  out += "://";
  if (!page.username().empty() || !page.password().empty()) {
    out += escaped(page.username());
    out += ':';
    out += escaped(page.password());
    out += '@';
  }
  const std::string_view host = *page.host();
  out += host.starts_with('[') ? std::string(host) : escaped(host);
  if (page.port()) {
    out += ':';
    out += std::to_string(*page.port());
  }
  out += escaped(page.path());
  if (page.query()) {
    out += '?';
    out += escaped(*page.query());
  }
  if (page.fragment()) {
    out += '#';
    out += escaped(*page.fragment());
  }
  return out;
}

void match_pattern(std::string_view pattern_text, std::string_view address) {
  const auto page = url::parse(address);
  auto pattern = OriginPattern::compile(pattern_text);
  if (pattern) {
    if (pattern->text() != pattern_text)
      violated("pattern text not kept", pattern_text, pattern->text());
    if (page)
      (void)pattern->matches(*page);
  } else if (!pattern.error().text.starts_with("invalid origin pattern: ")) {
    violated("unexpected compile error", pattern_text, pattern.error().text);
  }
  if (!page || !page->host() || page->has_opaque_path())
    return;
  const std::string literal = literal_pattern(*page);
  auto own = OriginPattern::compile(literal);
  if (!own)
    violated("the pattern of an address does not compile", literal, own.error().text);
  if (!own->matches(*page))
    violated("the pattern of an address does not match it", literal, page->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const auto f = fields(input, 4);
    judge_call(f[0], f[1], f[2], f[3]);
  } else {
    const auto f = fields(input, 2);
    match_pattern(f[0], f[1]);
  }
  return 0;
}
