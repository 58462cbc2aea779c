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

namespace {

using Compiled = OriginPattern::Compiled;

// The scheme: a literal scheme, kept in lower case, or a single "*". Gives the scheme, empty
// for "*".
Result<std::string> compile_scheme(std::string_view text, std::string_view scheme_text,
                                   Compiled& c) {
  if (scheme_text == "*") {
    c.protocol = ComponentPattern::any();
    return std::string();
  }
  if (!is_scheme_text(scheme_text))
    return fail(fill("invalid origin pattern: {} has no valid scheme", {text}));
  std::string scheme = ascii_lowercase(scheme_text);
  c.protocol = ComponentPattern::exactly(scheme);
  return scheme;
}

// "user[:password]" before the "@" of the authority.
Result<void> compile_userinfo(std::string_view userinfo, Compiled& c) {
  const std::size_t sep = userinfo.find(':');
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
  return {};
}

// The host as the parser writes it: an ASCII name, or "[v6]" with its brackets.
Result<void> compile_host(std::string_view text, std::string_view host, bool special, Compiled& c) {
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
    return {};
  }
  // The parser writes the host of a special scheme in lower case and keeps the opaque host of
  // any other scheme as it stands.
  const std::string host_text = special ? ascii_lowercase(host) : std::string(host);
  auto hostname = parse_component(host_text, "host", EncodeSet::kC0Control);
  if (!hostname)
    return std::unexpected(hostname.error());
  c.hostname = std::move(*hostname);
  return {};
}

// Rule 1: a named host without a port matches only the default port, which a parsed address
// reports as no port. A literal port is a number up to 65535, the scheme's default written
// as none.
Result<void> compile_port(std::string_view text, std::optional<std::string_view> port_text,
                          const std::string& scheme, Compiled& c) {
  c.port = ComponentPattern::exactly("");
  if (!port_text || port_text->empty())
    return {};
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
  return {};
}

// The authority after "//": user information, host and port.
Result<void> compile_authority(std::string_view text, std::string_view authority,
                               const std::string& scheme, bool special, Compiled& c) {
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    if (auto userinfo = compile_userinfo(authority.substr(0, at), c); !userinfo)
      return userinfo;
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::optional<std::string_view> port_text;
  const std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
  if (host_end == std::string_view::npos) {
    return fail(fill("invalid origin pattern: {} has an unclosed IPv6 host", {text}));
  }
  const std::size_t port_sep = authority.find(':', host_end);
  if (port_sep != std::string_view::npos) {
    host = authority.substr(0, port_sep);
    port_text = authority.substr(port_sep + 1);
  }
  if (auto compiled_host = compile_host(text, host, special, c); !compiled_host)
    return compiled_host;
  return compile_port(text, port_text, scheme, c);
}

// Rules 2 to 4: path, search and hash, each matching anything when missing or empty (the path
// also when it is "/").
Result<void> compile_path_search_hash(std::string_view rest, bool special, Compiled& c) {
  const std::size_t hash_at = rest.find('#');
  const std::string_view hash =
      hash_at == std::string_view::npos ? std::string_view() : rest.substr(hash_at + 1);
  rest = rest.substr(0, hash_at);
  const std::size_t query_at = rest.find('?');
  const std::string_view search =
      query_at == std::string_view::npos ? std::string_view() : rest.substr(query_at + 1);
  const std::string_view path = rest.substr(0, query_at);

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
  return {};
}

}  // namespace

Result<OriginPattern> OriginPattern::compile(std::string_view text) {
  auto compiled = std::make_shared<Compiled>();
  Compiled& c = *compiled;

  if (has_optional_wildcard(text))
    return fail(fill("invalid origin pattern: unsupported syntax \"*?\" in {}", {text}));

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail(fill("invalid origin pattern: {} has no scheme", {text}));
  }
  const auto scheme = compile_scheme(text, text.substr(0, colon), c);
  if (!scheme)
    return std::unexpected(scheme.error());
  const bool special = scheme->empty() || url::is_special_scheme(*scheme);
  std::string_view rest = text.substr(colon + 1);

  // What the text does not give matches anything.
  c.username = ComponentPattern::any();
  c.password = ComponentPattern::any();
  c.hostname = ComponentPattern::any();
  c.port = ComponentPattern::any();

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?#");
    if (auto authority = compile_authority(text, rest.substr(0, end), *scheme, special, c);
        !authority)
      return std::unexpected(authority.error());
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (auto tail = compile_path_search_hash(rest, special, c); !tail)
    return std::unexpected(tail.error());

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
