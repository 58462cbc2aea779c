/*
 * Compiles glob text into code-point tokens (literal, any one, any run, character set) and matches
 * labels against them. `compile` rejects invalid UTF-8, a trailing escape, a reversed range and an
 * unclosed set. `matches` decodes the label the same way; a label that is not valid UTF-8 never
 * matches. Runs of stars collapse into one token, which the backtracking matcher relies on.
 */
#include "config/glob.h"

#include "base/text.h"

namespace tulvo::config {
namespace {

// Valid UTF-8 to code points.
std::u32string code_points(std::string_view utf8) {
  // Callers check `is_valid_utf8` first, so `i + k` stays in range. The lead byte gives the count
  // of continuation bytes, and the mask keeps its payload bits: for bytes C3 A9, extra is 1, C3 &
  // 1F is 3, and (3 << 6) | 29 gives U+00E9.
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += c;
    i += 1 + extra;
  }
  return out;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view text) {
  if (!is_valid_utf8(text))
    return fail("invalid glob pattern: not UTF-8");
  GlobPattern p;
  p.text_ = std::string(text);
  std::u32string cps = code_points(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    Token t{Token::kLiteral, 0, false, {}};
    if (c == U'*') {
      // "a**b" compiles to the same tokens as "a*b".
      if (!p.tokens_.empty() && p.tokens_.back().kind == Token::kAnyRun)
        continue;
      t.kind = Token::kAnyRun;
    } else if (c == U'?') {
      t.kind = Token::kAnyOne;
    } else if (c == U'\\') {
      // An escaped character is always a literal, even "*", "?" or "[".
      if (i + 1 == cps.size())
        return fail("invalid glob pattern: trailing escape");
      t.literal = cps[++i];
    } else if (c == U'[') {
      t.kind = Token::kSet;
      std::size_t j = i + 1;
      if (j < cps.size() && cps[j] == U'!') {
        t.negated = true;
        ++j;
      }
      // A "]" right after the opening (or after "!") belongs to the set.
      bool first = true;
      while (j < cps.size() && (cps[j] != U']' || first)) {
        char32_t lo = cps[j];
        // A "-" counts as a range only when a character other than "]" follows it, so "[a-]" holds
        // "a" and "-".
        if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
          char32_t hi = cps[j + 2];
          if (hi < lo)
            return fail("invalid glob pattern: reversed range");
          t.ranges.push_back({lo, hi});
          j += 3;
        } else {
          t.ranges.push_back({lo, lo});
          j += 1;
        }
        first = false;
      }
      if (j >= cps.size())
        return fail("invalid glob pattern: unclosed character set");
      // `i` now points at the closing "]", which the loop's increment skips.
      i = j;
    } else {
      t.literal = c;
    }
    p.tokens_.push_back(std::move(t));
  }
  return p;
}

bool GlobPattern::matches(std::string_view label) const {
  if (!is_valid_utf8(label))
    return false;
  std::u32string cps = code_points(label);
  // The classic single-star backtracking: on a mismatch, let the last "*" take one more
  // character. Every other token takes exactly one character, so this is exact and
  // O(pattern * label).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // `t` and `s` index tokens and code points; `star` is the last star token seen, and `star_s` is
  // where its run currently ends.
  std::size_t t = 0, s = 0, star = kNone, star_s = 0;
  while (s < cps.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::kAnyRun) {
      star = t++;
      star_s = s;
    } else if (t < tokens_.size() && takes(tokens_[t], cps[s])) {
      ++t;
      ++s;
    } else if (star != kNone) {
      // For pattern "a*c" and label "abc": "b" fails against "c", so the star takes "b", and `t` =
      // 2, `s` = 2 retry; "c" then matches.
      t = star + 1;
      s = ++star_s;
    } else {
      return false;
    }
  }
  // Stars left at the end match nothing, so "ab*" matches "ab".
  while (t < tokens_.size() && tokens_[t].kind == Token::kAnyRun)
    ++t;
  return t == tokens_.size();
}

bool GlobPattern::takes(const Token& t, char32_t c) {
  switch (t.kind) {
    case Token::kAnyOne:
      return true;
    case Token::kLiteral:
      return c == t.literal;
    case Token::kSet: {
      bool in = false;
      for (const Range& r : t.ranges)
        in = in || (c >= r.first && c <= r.last);
      // For "[!0-9]", "x" is in no range, so it is taken, while "5" is refused.
      return in != t.negated;
    }
    case Token::kAnyRun:
      break;
  }
  return false;
}

}  // namespace tulvo::config
