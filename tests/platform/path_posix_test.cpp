/*
 * Checks Path's join, parent and lossy_text on POSIX, each against a table of cases compared
 * through native() or lossy_text(). join adds preferred_separator() only when the path is
 * non-empty and does not already end in a separator, and parent() gives nullopt for the root and
 * the empty path.
 */
#include <gtest/gtest.h>

#include "platform/path.h"

namespace tulvo::platform {
namespace {

// Builds the expected join with the system's own separator, so the table does not hard-code one.
std::string sep(std::string_view a, std::string_view b) {
  return std::string(a) + preferred_separator() + std::string(b);
}

// A trailing backslash counts as a separator here too, so "game\\" gets no second one, and an
// empty path joins to the bare name.
TEST(PathJoin, AddsTheSystemSeparatorOnlyWhereNeeded) {
  struct Case {
    std::string path, name, joined;
  } const cases[] = {
      {"game", "sbox.exe", sep("game", "sbox.exe")},
      {"", "sbox.exe", "sbox.exe"},
      {"game/", "sbox.exe", "game/sbox.exe"},
      {"game\\", "sbox.exe", "game\\sbox.exe"},
      {" game ", "sbox.exe", sep(" game ", "sbox.exe")},  // kept exactly, spaces and all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Path::from_text(c.path).join(c.name).native(), c.joined) << c.path;
  }
}

TEST(PathParent, RemovesTheLastComponent) {
  struct Case {
    std::string path;
    // nullopt marks a path with no parent at all, which differs from the empty parent of a single
    // relative name such as "a".
    std::optional<std::string> parent;
  } const cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a"},     {"a/b", "a"},       {"a", ""},
      {"/a", "/"},    {"/", std::nullopt}, {"", std::nullopt}, {"a//b", "a"},
  };
  // "a//b" gives "a", so a run of separators before the last name is dropped whole, and a trailing
  // separator in "/a/b/" is ignored.
  for (const auto& c : cases) {
    const auto parent = Path::from_text(c.path).parent();
    ASSERT_EQ(parent.has_value(), c.parent.has_value()) << c.path;
    if (parent) {
      EXPECT_EQ(parent->native(), *c.parent) << c.path;
    }
  }
}

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  // The one invalid byte 0xFF becomes a single U+FFFD while the bytes around it stay as they are.
  EXPECT_EQ(Path::from_native("dir/\xFFname").lossy_text(), "dir/\xEF\xBF\xBDname");
  // Valid UTF-8, here Cyrillic plus '&', comes back byte for byte.
  EXPECT_EQ(Path::from_text("Игры/s&box").lossy_text(), "Игры/s&box");
}

}  // namespace
}  // namespace tulvo::platform
