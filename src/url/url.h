#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "url/parse_error.h"

// Web addresses by the WHATWG URL Standard's basic URL parser: parsing a text as an absolute
// address, resolving a reference against a base address, and serializing the result. No
// packaged C++ library implements that standard, so the parser is our own; host names go
// through UTS #46 by ICU with the standard's flags.
namespace tulvo::url {

// A parsed address. Made only by `parse`; copies are independent.
class Url {
 public:
  // The serialization of the whole address.
  const std::string& href() const { return href_; }
  // The scheme in lower case, without ":".
  std::string_view scheme() const { return scheme_; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  // The serialized host (a domain, "[v6]" or dotted IPv4, or empty for "file:///"); none when
  // the address has no host.
  std::optional<std::string_view> host() const;
  // None when the address has no port or the scheme's default one.
  std::optional<std::uint16_t> port() const { return port_; }
  // The serialized path: "/"-joined segments, or the opaque path as it stands.
  std::string_view path() const { return path_; }
  // Without the "?".
  std::optional<std::string_view> query() const;
  // Without the "#".
  std::optional<std::string_view> fragment() const;
  // True for addresses such as "mailto:x" or "data:...", which cannot serve as a base.
  bool has_opaque_path() const { return opaque_path_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  Url() = default;

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::vector<std::string> segments_;  // the path's segments when the path is not opaque
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// A reference as its user knows it, with the address it stands for. Requests go to `url`;
// messages name the address by `text`, which is the reference exactly as written when it is
// an absolute address on its own (spaces, letter case and ".." kept), and otherwise the
// serialization of the address it was resolved to against a base.
struct Reference {
  std::string text;
  Url url;
};

// Parses a text on its own as an absolute address.
Expected<Url, ParseError> parse(std::string_view input);

// Parses a text as a reference relative to a base address. A text with a scheme of its own stands
// alone, except that a special scheme equal to the base's may be followed by a relative
// reference ("https:x" against "https://h/a/" gives "https://h/a/x"), as the standard says.
Expected<Url, ParseError> parse(std::string_view input, const Url& base);

// The default port of a special scheme ("http" and "ws" 80, "https" and "wss" 443, "ftp" 21);
// none for every other scheme, "file" included.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// One of the URL Standard's special schemes: http, https, ws, wss, ftp or file.
bool is_special_scheme(std::string_view scheme);

}  // namespace tulvo::url
