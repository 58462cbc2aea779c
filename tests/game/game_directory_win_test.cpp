/*
 * Windows counterparts of the folder checks. They cover display_path returning the stored letter
 * case without the extended prefix, check_game_directory ignoring letter case while still needing
 * sbox.exe as a file, and the error text for a path the system refuses as too long. Each test
 * makes its own TempDir.
 */
#include <gtest/gtest.h>

#include "game/game_directory.h"
#include "platform/file.h"
#include "testing/temp_dir.h"

namespace tulvo::game {
namespace {

using testing::TempDir;

TEST(DisplayPathWin, ShowsTheStoredCaseWithoutTheExtendedPrefix) {
  TempDir dir;
  ASSERT_TRUE(platform::system_file_system()
                  .create_directories(dir.path("SteamApps\\Common\\sbox"))
                  .has_value());
  // This text differs from the created folders only in letter case, and the folder lookup still
  // finds them.
  const std::string typed = dir.path("steamapps\\COMMON\\SBOX").native();
  const std::string shown = display_path(platform::system_file_system(), Path::from_text(typed));
  EXPECT_FALSE(shown.starts_with("\\\\?\\")) << shown;
  EXPECT_TRUE(shown.ends_with("\\SteamApps\\Common\\sbox")) << shown;
  // Equal sizes show that the prefix was removed and nothing else was added or dropped.
  EXPECT_EQ(shown.size(), typed.size()) << "only the letter case may differ: " << shown;
  // The displayed text must still lead to the real folder.
  EXPECT_TRUE(platform::system_file_system().is_directory(Path::from_text(shown))) << shown;
  // A folder that does not exist is shown as typed.
  const Path missing = dir.path("Missing\\Folder");
  EXPECT_EQ(display_path(platform::system_file_system(), missing), missing.native());
}

TEST(CheckGameDirectoryWin, NeedsSboxExeAsARegularFile) {
  TempDir dir;
  dir.write("Game\\sbox.exe", "MZ");
  ASSERT_TRUE(
      platform::system_file_system().create_directories(dir.path("Folder\\sbox.exe")).has_value());
  // The lower-case "game" is accepted for the folder created as "Game", and the trailing separator
  // in the next call does not cause a rejection either.
  EXPECT_TRUE(
      check_game_directory(platform::system_file_system(), dir.path("game").native()).has_value());
  EXPECT_TRUE(check_game_directory(platform::system_file_system(), dir.path("Game\\").native())
                  .has_value());
  EXPECT_FALSE(check_game_directory(platform::system_file_system(), dir.path("Folder").native())
                   .has_value());
  EXPECT_FALSE(
      check_game_directory(platform::system_file_system(), dir.path("Game\\sbox.exe").native())
          .has_value());
}

// A folder text that the system refuses as too long says so, with the system's error.
TEST(CheckGameDirectoryWin, TellsAPathTooLongForTheSystem) {
  TempDir dir;
  std::string deep = dir.path().native();
  // 400 rounds of 101 characters give 40,400 characters, beyond the roughly 32,767-character limit
  // of extended-length paths.
  for (int i = 0; i < 400; ++i)
    deep += "\\" + std::string(100, 'd');
  // If the system can still look this path up, the too-long error cannot be produced, so the test
  // is skipped instead of failed.
  if (platform::system_file_system().kind(Path::from_text(deep)).has_value())
    GTEST_SKIP() << "this system looks up a path of 40,000 characters (Wine does)";
  const auto result = check_game_directory(platform::system_file_system(), deep);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().text.starts_with("Путь к папке игры слишком длинный: "))
      << result.error().text;
  // Only the prefix and the error number are checked. The middle is the system's own wording and
  // is not fixed by this test.
  EXPECT_TRUE(result.error().text.ends_with("(os error 206)")) << result.error().text;
}

}  // namespace
}  // namespace tulvo::game
