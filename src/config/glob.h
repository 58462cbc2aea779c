#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tulvo::config {

// A glob pattern over labels of windows and web views. "*" matches any run of characters
// (empty included), "?" exactly one character, "[...]" one character of a set with ranges
// such as "a-z" ("[!...]" one character outside it), and "\" takes the next character
// literally. Every other character matches itself, byte for byte. Characters are UTF-8 code
// points. A label has no separators, so "**" means the same as "*".
class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view text);

  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum Kind { kLiteral, kAnyOne, kAnyRun, kSet } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  // Whether a token that takes one character takes this one.
  static bool takes(const Token& t, char32_t c);

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace tulvo::config
