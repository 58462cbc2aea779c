/*
 * Exercises check_game_directory, display_path and strip_extended_prefix on a real temporary tree
 * on a POSIX system. The fixture builds several folders, and only "game" holds sbox.exe as a
 * regular file. The others hold a link to that file, a dangling link, a folder named sbox.exe, or
 * nothing. Each test passes folder texts through the system file system and compares whether each
 * is accepted, the text that is kept, and the exact error message. The test that changes the
 * current folder puts it back before any expectation runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "game/game_directory.h"
#include "testing/temp_dir.h"

namespace tulvo::game {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every rejection in the first test must produce exactly this text, so a change to the message in
// check_game_directory has to be made here too.
constexpr char kNotFound[] = "В выбранной папке не найден sbox.exe";

class GameFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("game/sbox.exe", "MZ");
    dir.write("linked/.keep", "");
    // The link target is absolute, so the link resolves whatever the current folder is when a
    // later test runs.
    fs::create_symlink(dir.fs() / "game" / "sbox.exe", dir.fs() / "linked" / "sbox.exe");
    dir.write("dangling/.keep", "");
    // Nothing named "nowhere" is ever created, so this link dangles and the check must not count
    // it as sbox.exe.
    fs::create_symlink(dir.fs() / "nowhere", dir.fs() / "dangling" / "sbox.exe");
    // Creates sbox.exe as a folder, to show that a matching name alone is not enough.
    fs::create_directories(dir.fs() / "folder-named-exe" / "sbox.exe");
    fs::create_directories(dir.fs() / "empty");
  }

  // Gives the native text of a name under the temporary folder, so an expected folder equals the
  // text that was passed in.
  std::string text(std::string_view relative) const { return dir.path(relative).native(); }

  TempDir dir;
};

TEST_F(GameFolders, CheckAcceptsOnlyAFolderWhoseSboxExeIsARegularFile) {
  struct Case {
    std::string folder;
    bool accepted;
  } const cases[] = {
      {text("game"), true},
      {text("game") + "/", true},         // the trailing separator is kept
      {text("linked"), true},             // a link to a regular file
      {text("dangling"), false},          // a link that leads nowhere
      {text("folder-named-exe"), false},  // "sbox.exe" is a folder
      {text("empty"), false},
      {text("missing"), false},
      {text("game/sbox.exe"), false},                      // the file itself, not its folder
      {" " + text("game"), false},                         // not trimmed
      {text("game") + std::string(1, '\0') + "x", false},  // not a usable path
  };
  for (const auto& c : cases) {
    const auto result = check_game_directory(platform::system_file_system(), c.folder);
    EXPECT_EQ(result.has_value(), c.accepted) << c.folder;
    if (result) {
      // An accepted folder keeps the caller's text unchanged; for example, "game/" comes back with
      // its trailing "/".
      EXPECT_EQ(result->path().native(), c.folder);
    } else {
      // Every rejection, including the leading space and the embedded NUL, maps to the same
      // not-found message rather than a separate error.
      EXPECT_EQ(result.error().text, kNotFound);
    }
  }
}

// A folder text that the system refuses as too long says so, with the system's error, instead
// of sending the user to look for sbox.exe.
TEST_F(GameFolders, CheckTellsAPathTooLongForTheSystem) {
  std::string deep = text("game");
  // Each of the 50 rounds adds 101 characters, which is 5,050 in all. Each name stays short, but
  // the whole path is longer than the system accepts.
  for (int i = 0; i < 50; ++i)
    deep += "/" + std::string(100, 'c');
  const std::string too_long_texts[] = {
      text(std::string(300, 'a')),  // one name longer than a name may be
      deep,                         // short names, longer than a path may be
  };
  for (const std::string& folder : too_long_texts) {
    const auto result = check_game_directory(platform::system_file_system(), folder);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text,
              "Путь к папке игры слишком длинный: File name too long (os error 36)");
  }
}

TEST_F(GameFolders, RelativeAndEmptyTextsAreTestedAgainstTheCurrentFolder) {
  // The current folder is process-wide state, so it is saved here and restored before the
  // expectations below.
  const fs::path before = fs::current_path();
  fs::current_path(dir.fs());
  const bool relative = check_game_directory(platform::system_file_system(), "game").has_value();
  // The temporary root holds no sbox.exe, so the empty text is rejected there. Inside "game", the
  // same empty text is accepted.
  const bool empty_outside = check_game_directory(platform::system_file_system(), "").has_value();
  fs::current_path(dir.fs() / "game");
  const bool empty_inside = check_game_directory(platform::system_file_system(), "").has_value();
  fs::current_path(before);
  EXPECT_TRUE(relative);
  EXPECT_FALSE(empty_outside);
  EXPECT_TRUE(empty_inside);
}

TEST_F(GameFolders, DisplayPathIsCanonicalWhenTheFolderExists) {
  // The expected value is computed, because the temporary folder itself may lie behind links that
  // canonicalization resolves.
  const std::string canonical = fs::canonical(dir.fs() / "game").string();
  EXPECT_EQ(display_path(platform::system_file_system(), dir.path("game")), canonical);
  EXPECT_EQ(
      display_path(platform::system_file_system(), Path::from_text(text("linked") + "/../game/.")),
      canonical);
  // A folder that cannot be resolved is shown exactly as typed.
  EXPECT_EQ(display_path(platform::system_file_system(), dir.path("missing")), text("missing"));
  // The invalid byte 0xFF in the native name comes back as the UTF-8 form of the U+FFFD
  // replacement character.
  EXPECT_EQ(
      display_path(platform::system_file_system(), Path::from_native(text("missing") + "\xFF")),
      text("missing") + "\xEF\xBF\xBD");
}

TEST(StripExtendedPrefix, ShowsLocalAndNetworkFoldersInTheirUsualForm) {
  // Only the extended-length prefix is removed. A UNC form becomes a plain double-backslash
  // network path, and texts without the prefix pass through untouched.
  EXPECT_EQ(strip_extended_prefix("\\\\?\\C:\\Games\\sbox"), "C:\\Games\\sbox");
  EXPECT_EQ(strip_extended_prefix("\\\\?\\UNC\\server\\share\\sbox"), "\\\\server\\share\\sbox");
  EXPECT_EQ(strip_extended_prefix("/home/user/sbox"), "/home/user/sbox");
  EXPECT_EQ(strip_extended_prefix("\\\\server\\share"), "\\\\server\\share");
}

}  // namespace
}  // namespace tulvo::game
