/*
 * Tests that GlobPattern compiles window-label patterns, matches whole labels with them, keeps its
 * source text and refuses malformed patterns.
 */
#include "config/glob.h"

#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

// Matching covers the whole label and is case-sensitive. '*' spans any run, including '/' and ':'.
// '?' takes one UTF-8 character. Brackets take ranges, and '!' negates them. A ']' right after the
// opening bracket or the '!' is a literal. A backslash escapes the next character, and the empty
// pattern matches only the empty label.
TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main ", false},
      {"main", "mai", false},
      {"main", "main2", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything/at:all", true},
      {"main-*", "main-", true},
      {"main-*", "main-settings", true},
      {"main-*", "main", false},
      {"*-*-x", "a-b-c-x", true},
      {"*-*-x", "a-x", false},
      {"a*b*c", "abbbc", true},
      {"a*b*c", "acb", false},
      {"**", "x", true},
      {"m?in", "main", true},
      {"m?in", "mäin", true},  // "?" takes one character, not one byte
      {"m?in", "min", false},
      {"[mn]ain", "nain", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"", "", true},
      {"", "main", false},
  };
  for (const Case& c : cases) {
    auto p = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error().text;
    EXPECT_EQ(p->matches(c.label), c.matches) << c.pattern << " vs \"" << c.label << '"';
    EXPECT_EQ(p->text(), c.pattern);
  }
}

// Unclosed brackets, a trailing backslash, a reversed range and a lone 0xff byte, which is not
// valid UTF-8, are refused with an error beginning invalid glob pattern.
TEST(GlobPattern, RefusesMalformedPatterns) {
  for (const char* text : {"[main", "[!", "ma\\", "[z-a]", "\xff"}) {
    auto p = GlobPattern::compile(text);
    EXPECT_FALSE(p) << text;
    if (!p) {
      EXPECT_TRUE(p.error().text.starts_with("invalid glob pattern")) << text;
    }
  }
}

}  // namespace
}  // namespace tulvo::config
