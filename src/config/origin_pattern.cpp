#include "config/origin_pattern.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "url/host.h"

namespace tulvo::config {
namespace {

// One component pattern: literal runs with a wildcard between each two of them, so
// {"a", "b"} is "a*b" and a single literal is matched exactly (literals may be empty).
struct ComponentPattern {
  std::vector<std::string> literals;  // wildcard count = literals.size() - 1

  static ComponentPattern any() { return ComponentPattern{{"", ""}}; }
  static ComponentPattern exactly(std::string text) { return ComponentPattern{{std::move(text)}}; }

  bool is_literal() const { return literals.size() == 1; }

  bool matches(std::string_view value) const {
    const std::string& head = literals.front();
    if (literals.size() == 1)
      return value == head;
    const std::string& tail = literals.back();
    if (value.size() < head.size() + tail.size())
      return false;
    if (!value.starts_with(head) || !value.ends_with(tail))
      return false;
    // Each middle literal is found at its earliest place; earliest is always best when the
    // wildcards between literals take any run.
    std::string_view middle = value.substr(head.size(), value.size() - head.size() - tail.size());
    for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
      std::size_t at = middle.find(literals[i]);
      if (at == std::string_view::npos)
        return false;
      middle.remove_prefix(at + literals[i].size());
    }
    return true;
  }
};

using url::detail::EncodeSet;

// Splits a component's text at its wildcards, turning escapes into literal characters and
// refusing the URL Pattern syntax this matcher does not implement. Literal characters are
// percent-encoded by the URL parser's own rules for the component, so that they compare byte for
// byte with a parsed address.
Result<ComponentPattern> parse_component(std::string_view text, std::string_view name,
                                         EncodeSet encode) {
  ComponentPattern out{{""}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '*') {
      out.literals.emplace_back();
      continue;
    }
    if (c == '\\') {
      if (++i == text.size())
        return fail(fill("invalid origin pattern: trailing escape in {}", {name}));
      c = text[i];
    } else if (c == ':' || c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '?') {
      return fail(fill("invalid origin pattern: unsupported syntax \"{}\" in {}",
                       {std::string_view(&text[i], 1), name}));
    }
    url::detail::percent_encode(out.literals.back(), std::string_view(&c, 1), encode);
  }
  return out;
}

// A search or fragment component: missing or empty, it matches anything.
Result<ComponentPattern> parse_optional_component(std::string_view text, std::string_view name,
                                                  EncodeSet encode) {
  if (text.empty())
    return ComponentPattern::any();
  return parse_component(text, name, encode);
}

// Whether an unescaped "*" is directly followed by "?". In a constructor string that "?" makes
// the wildcard optional rather than starting the search, a modifier this matcher does not offer.
bool has_optional_wildcard(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '*' && text[i + 1] == '?')
      return true;
  }
  return false;
}

bool is_scheme_text(std::string_view s) {
  if (s.empty())
    return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = ascii_lower(s[i]);
    bool letter = c >= 'a' && c <= 'z';
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!(letter || (i > 0 && other)))
      return false;
  }
  return true;
}

}  // namespace

struct OriginPattern::Compiled {
  ComponentPattern protocol;
  ComponentPattern username;
  ComponentPattern password;
  ComponentPattern hostname;
  ComponentPattern port;
  ComponentPattern pathname;
  ComponentPattern search;
  ComponentPattern hash;
};

Result<OriginPattern> OriginPattern::compile(std::string_view text) {
  auto compiled = std::make_shared<Compiled>();
  Compiled& c = *compiled;

  if (has_optional_wildcard(text))
    return fail(fill("invalid origin pattern: unsupported syntax \"*?\" in {}", {text}));

  // Scheme: a literal scheme or a single "*".
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail(fill("invalid origin pattern: {} has no scheme", {text}));
  }
  std::string_view scheme_text = text.substr(0, colon);
  std::string scheme;
  if (scheme_text == "*") {
    c.protocol = ComponentPattern::any();
  } else if (is_scheme_text(scheme_text)) {
    scheme = ascii_lowercase(scheme_text);
    c.protocol = ComponentPattern::exactly(scheme);
  } else {
    return fail(fill("invalid origin pattern: {} has no valid scheme", {text}));
  }
  bool special = scheme.empty() || url::is_special_scheme(scheme);
  std::string_view rest = text.substr(colon + 1);

  c.username = ComponentPattern::any();
  c.password = ComponentPattern::any();
  c.hostname = ComponentPattern::any();
  c.port = ComponentPattern::any();

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      std::size_t sep = userinfo.find(':');
      auto user = parse_component(userinfo.substr(0, sep), "user name", EncodeSet::kUserinfo);
      if (!user)
        return std::unexpected(user.error());
      c.username = std::move(*user);
      if (sep != std::string_view::npos) {
        auto pass = parse_component(userinfo.substr(sep + 1), "password", EncodeSet::kUserinfo);
        if (!pass)
          return std::unexpected(pass.error());
        c.password = std::move(*pass);
      }
    }

    std::string_view host = authority;
    std::optional<std::string_view> port_text;
    std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
    if (host_end == std::string_view::npos) {
      return fail(fill("invalid origin pattern: {} has an unclosed IPv6 host", {text}));
    }
    std::size_t port_sep = authority.find(':', host_end);
    if (port_sep != std::string_view::npos) {
      host = authority.substr(0, port_sep);
      port_text = authority.substr(port_sep + 1);
    }
    for (char ch : host) {
      if (static_cast<unsigned char>(ch) >= 0x80) {
        return fail(
            fill("invalid origin pattern: {} has an international host name; write it "
                 "in its ASCII form",
                 {text}));
      }
    }
    if (host.starts_with('[')) {
      // "[v6]" keeps its brackets and colons; only literal matching is offered for it.
      c.hostname = ComponentPattern::exactly(ascii_lowercase(host));
    } else {
      // The parser writes the host of a special scheme in lower case and keeps the opaque
      // host of any other scheme as it stands.
      const std::string host_text = special ? ascii_lowercase(host) : std::string(host);
      auto hostname = parse_component(host_text, "host", EncodeSet::kC0Control);
      if (!hostname)
        return std::unexpected(hostname.error());
      c.hostname = std::move(*hostname);
    }

    // Rule 1: a named host without a port matches only the default port, which a parsed
    // address reports as no port.
    c.port = ComponentPattern::exactly("");
    if (port_text && !port_text->empty()) {
      auto port = parse_component(*port_text, "port", EncodeSet::kC0Control);
      if (!port)
        return std::unexpected(port.error());
      if (port->is_literal()) {
        const std::string& digits = port->literals.front();
        unsigned value = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || p != digits.data() + digits.size() || value > 65535) {
          return fail(fill("invalid origin pattern: {} has an invalid port", {text}));
        }
        auto def = scheme.empty() ? std::nullopt : url::default_port(scheme);
        port->literals.front() = def && *def == value ? "" : std::to_string(value);
      }
      c.port = std::move(*port);
    }
  }

  std::size_t hash_at = rest.find('#');
  std::string_view hash =
      hash_at == std::string_view::npos ? std::string_view() : rest.substr(hash_at + 1);
  rest = rest.substr(0, hash_at);
  std::size_t query_at = rest.find('?');
  std::string_view search =
      query_at == std::string_view::npos ? std::string_view() : rest.substr(query_at + 1);
  std::string_view path = rest.substr(0, query_at);

  // Rules 2 to 4.
  if (path.empty() || path == "/") {
    c.pathname = ComponentPattern::any();
  } else {
    auto p = parse_component(path, "path", EncodeSet::kPath);
    if (!p)
      return std::unexpected(p.error());
    c.pathname = std::move(*p);
  }
  auto s = parse_optional_component(search, "search",
                                    special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
  if (!s)
    return std::unexpected(s.error());
  c.search = std::move(*s);
  auto h = parse_optional_component(hash, "hash", EncodeSet::kFragment);
  if (!h)
    return std::unexpected(h.error());
  c.hash = std::move(*h);

  OriginPattern out;
  out.text_ = std::string(text);
  out.compiled_ = std::move(compiled);
  return out;
}

bool OriginPattern::matches(const url::Url& page) const {
  const Compiled& c = *compiled_;
  std::string port = page.port() ? std::to_string(*page.port()) : std::string();
  return c.protocol.matches(page.scheme()) && c.username.matches(page.username()) &&
         c.password.matches(page.password()) &&
         c.hostname.matches(page.host().value_or(std::string_view())) && c.port.matches(port) &&
         c.pathname.matches(page.path()) &&
         c.search.matches(page.query().value_or(std::string_view())) &&
         c.hash.matches(page.fragment().value_or(std::string_view()));
}

}  // namespace tulvo::config
