/*
 * Tests the path-name helpers used in installing. check_relative_path either turns backslashes
 * into "/" and returns the name, or refuses it with a fixed message that names the input as given.
 * components splits on "/" alone and keeps empty pieces. without_trailing_dots_and_spaces cuts
 * only a trailing run of dots and spaces.
 */
#include "install/relative_path.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tulvo::install {
namespace {

TEST(CheckRelativePath, AcceptsNamesBelowTheFolderOnly) {
  // Accepted names are not otherwise tidied: "./a//b.txt" comes back as given, and "..a" passes
  // because only a whole ".." component is refused.
  struct Case {
    const char* name;
    const char* accepted;  // nullptr: refused
  } const cases[] = {
      {"a\\b.txt", "a/b.txt"},
      {"./a//b.txt", "./a//b.txt"},
      {"..a/a..", "..a/a.."},
      {"sub/file.txt", "sub/file.txt"},
      {"/a.txt", nullptr},
      {"\\a.txt", nullptr},
      {"C:a.txt", nullptr},
      {"C:/a.txt", nullptr},
      {"C:", nullptr},
      {"z:\\x", nullptr},
      {"//server/share/a.txt", nullptr},
      {"\\\\?\\C:\\a.txt", nullptr},
      {"../a.txt", nullptr},
      {"a/../b.txt", nullptr},
      {"a\\..\\b.txt", nullptr},
      {"a/..", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {".//./", nullptr},
  };
  for (const auto& c : cases) {
    const auto result = check_relative_path(c.name);
    if (c.accepted != nullptr) {
      // ASSERT stops the case before *result is read from a refused name, and the streamed error
      // text shows why it was refused.
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
      EXPECT_EQ(*result, c.accepted);
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      // The message shows the name as passed, backslashes and all.
      EXPECT_EQ(result.error().text, std::string("Недопустимый путь в manifest: ") + c.name);
    }
  }
}

TEST(Components, AreTheTextsBetweenSlashesEmptyOnesIncluded) {
  struct Case {
    const char* name;
    std::vector<std::string_view> components;
  } const cases[] = {
      {"a/b.txt", {"a", "b.txt"}},          {"", {""}},         {"/", {"", ""}},
      {"./a//b/", {".", "a", "", "b", ""}}, {"a\\b", {"a\\b"}},  // only "/" separates
  };
  for (const auto& c : cases)
    EXPECT_EQ(components(c.name), c.components) << c.name;
}

TEST(WithoutTrailingDotsAndSpaces, LeavesTheRestAlone) {
  // Only the tail goes: "game.dll. . " loses its last four characters, " . a" keeps its leading
  // dots because it ends in a letter, and ".." becomes empty.
  EXPECT_EQ(without_trailing_dots_and_spaces("game.dll. . "), "game.dll");
  EXPECT_EQ(without_trailing_dots_and_spaces(" . a"), " . a");
  EXPECT_EQ(without_trailing_dots_and_spaces(".."), "");
}

}  // namespace
}  // namespace tulvo::install
