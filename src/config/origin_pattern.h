#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "url/url.h"

namespace tulvo::config {

// A remote origin pattern of a grant: its source text and the compiled pattern.
//
// The text is read as a URL Pattern constructor string ("scheme://host[:port][/path][?search]
// [#hash]", user name and password allowed before "@"), with these rules:
//   1. a text that names a host and no port matches only the scheme's default port;
//   2. a missing or empty search matches any query;
//   3. a missing or empty hash matches any fragment;
//   4. a missing or empty path, or exactly "/", matches any path;
//   5. a component the text does not give (user name, password; the port when no host is
//      named) matches anything; in a given component "*" matches any run of characters,
//      "/" included, and "\" takes the next character literally.
// This is the part of the URL Pattern syntax that launcher origins need; named groups,
// regular expressions, "{}" groups and modifiers are refused when compiled rather than
// silently read as literals. Literal parts are put into the form the URL parser gives a
// parsed address (scheme, and the host of a special scheme, in lower case, the default port
// as none, percent-encoding of path, query and fragment), so that the two compare byte for
// byte.
class OriginPattern {
 public:
  static Result<OriginPattern> compile(std::string_view text);

  const std::string& text() const { return text_; }
  bool matches(const url::Url& page) const;

  // The compiled form, immutable and shared between the copies of a pattern.
  struct Compiled;

 private:
  std::string text_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tulvo::config
