/*
 * Checks the Windows path rules: root_length for each prefix form, then join, parent and
 * lossy_text on Path. The root length found by root_length is the part that parent() never removes
 * and after which join() adds no backslash.
 */
#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/path_rules.h"

namespace tulvo::platform {
namespace {

// Lengths count characters, e.g. "\\\\?\\UNC\\server\\share\\games" is 4 for the verbatim prefix,
// plus 4 for "UNC\\", 7 for "server\\" and 6 for "share\\", giving 21; a UNC share without a
// trailing separator is root in full, giving 14.
TEST(PathWin, RootLengthOfEveryPrefixForm) {
  struct Case {
    std::string path;
    std::size_t root;
  } const cases[] = {
      {"", 0},
      {"game", 0},
      {"C:", 2},
      {"C:game", 2},
      {"C:\\", 3},
      {"c:/games", 3},
      {"\\", 1},
      {"/games", 1},
      {"\\\\server\\share", 14},
      {"\\\\server\\share\\games", 15},
      {"//server/share/games", 15},
      {"\\\\?\\C:\\games", 7},
      {"\\\\?\\C:", 6},
      {"\\\\.\\C:\\games", 7},
      {"\\\\?\\UNC\\server\\share\\games", 21},
      {"\\\\?\\Volume{1234}\\games", 17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root_length(c.path), c.root) << c.path;
  }
}

// A bare drive "C:" gets no separator, since "C:\\sbox.exe" would name the drive's root rather
// than its current folder; trailing spaces are kept.
TEST(PathWin, JoinUsesBackslashExceptAfterASeparatorOrABareDrive) {
  struct Case {
    std::string path, joined;
  } const cases[] = {
      {"C:\\Games", "C:\\Games\\sbox.exe"},
      {"C:\\Games\\", "C:\\Games\\sbox.exe"},
      {"C:/Games/", "C:/Games/sbox.exe"},
      {"C:", "C:sbox.exe"},
      {"", "sbox.exe"},
      {"C:\\Games ", "C:\\Games \\sbox.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Path::from_text(c.path).join("sbox.exe").native(), c.joined) << c.path;
  }
}

// Removing the last name keeps the root whole, with its trailing separator, as in "C:\\a" giving
// "C:\\" and the share giving "\\\\server\\share\\"; a path that is only a root has no parent.
TEST(PathWin, ParentStopsAtTheRoot) {
  struct Case {
    std::string path;
    std::optional<std::string> parent;
  } const cases[] = {
      {"C:\\a\\b", "C:\\a"},
      {"C:\\a\\b\\", "C:\\a"},
      {"C:/a/b", "C:/a"},
      {"C:\\a", "C:\\"},
      {"C:a", "C:"},
      {"C:\\", std::nullopt},
      {"C:", std::nullopt},
      {"\\\\server\\share\\a", "\\\\server\\share\\"},
      {"\\\\server\\share", std::nullopt},
      {"\\\\?\\C:\\a", "\\\\?\\C:\\"},
      {"a", ""},
  };
  for (const auto& c : cases) {
    const auto parent = Path::from_text(c.path).parent();
    ASSERT_EQ(parent.has_value(), c.parent.has_value()) << c.path;
    if (parent) {
      EXPECT_EQ(parent->native(), *c.parent) << c.path;
    }
  }
}

TEST(PathWin, LossyTextReplacesUnpairedSurrogates) {
  // An unpaired surrogate from a Windows name, kept in WTF-8: one U+FFFD.
  EXPECT_EQ(Path::from_native("C:\\a\xED\xA0\x80"
                              "b")
                .lossy_text(),
            "C:\\a\xEF\xBF\xBD"
            "b");
  // Valid UTF-8 passes through lossy_text unchanged.
  EXPECT_EQ(Path::from_text("C:\\Игры\\s&box").lossy_text(), "C:\\Игры\\s&box");
}

}  // namespace
}  // namespace tulvo::platform
