/*
 * Tests save_install_state and load_install_state against the real file system in a temporary
 * folder. A save writes ".tirnel-tulvo.json" in a fixed indented layout with the bundle hash and
 * the file list, and a load gives back an equal InstallState. Malformed or wrongly shaped text, a
 * missing file, or a folder in its place loads as std::nullopt, and the file is left as it was.
 * Saves go through a temporary file, so a failed write keeps the older file, and a game folder
 * that cannot be created is named in the error.
 */
#include "install/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/atomic_write.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

using testing::TempDir;

// One entry, to compare what was saved with what loads back; the mixed case of the hash must come
// back unchanged.
const InstallState kOneFile{"ABCdef", {{"Tulvo/Tulvo.dll", "0123abcd"}}};

class StateFileTest : public ::testing::Test {
 protected:
  // Each test gets its own fresh folder, so the state file starts absent.
  TempDir dir_;
};

TEST_F(StateFileTest, SavedStateIsNineLinesAndLoadsBack) {
  ASSERT_TRUE(save_install_state(platform::system_file_system(), dir_.path(), kOneFile));
  // Compared byte for byte: two-space indent, one object per file, no newline at the end.
  EXPECT_EQ(dir_.read(".tirnel-tulvo.json"),
            "{\n"
            "  \"bundleSha256\": \"ABCdef\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"Tulvo/Tulvo.dll\",\n"
            "      \"sha256\": \"0123abcd\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()), kOneFile);
}

TEST_F(StateFileTest, EmptyListIsFourLinesAndAValidState) {
  ASSERT_TRUE(
      save_install_state(platform::system_file_system(), dir_.path(), InstallState{"h", {}}));
  EXPECT_EQ(dir_.read(".tirnel-tulvo.json"), "{\n  \"bundleSha256\": \"h\",\n  \"files\": []\n}");
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()),
            (InstallState{"h", {}}));
}

TEST_F(StateFileTest, UnreadableOrInvalidStateIsNoState) {
  const std::string valid = R"({"bundleSha256":"h","files":[]})";
  // Each text is refused whole: text after the object, a second closing brace, bytes before the
  // object, a missing "files", a null where a text or list belongs, and an empty file.
  const std::string cases[] = {
      valid + "x",
      valid + "\n}",
      "\xEF\xBB\xBF" + valid,
      R"({"bundleSha256":"h"})",
      R"({"bundleSha256":null,"files":[]})",
      R"({"bundleSha256":"h","files":null})",
      R"({"bundleSha256":"h","files":[{"path":"a","sha256":null}]})",
      "",
  };
  for (const std::string& text : cases) {
    dir_.write(".tirnel-tulvo.json", text);
    EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()), std::nullopt)
        << text;
    // Loading only reads, so a refused file is neither deleted nor rewritten.
    EXPECT_EQ(dir_.read(".tirnel-tulvo.json"), text) << "left untouched";
  }
}

TEST_F(StateFileTest, MissingFileOrFolderOfThatNameIsNoState) {
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()), std::nullopt);
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path("missing")), std::nullopt);
  // A folder with the state file's name cannot be read as a file, so it also counts as no state.
  std::filesystem::create_directory(dir_.fs() / ".tirnel-tulvo.json");
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()), std::nullopt);
}

TEST_F(StateFileTest, ExtraKeysAreAcceptedAndDroppedAtTheNextSave) {
  dir_.write(".tirnel-tulvo.json",
             R"({"version":2,"bundleSha256":"h","files":[["a","1"]],"note":{"x":[]}})");
  auto state = load_install_state(platform::system_file_system(), dir_.path());
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (InstallState{"h", {{"a", "1"}}}));
  ASSERT_TRUE(save_install_state(platform::system_file_system(), dir_.path(), *state));
  EXPECT_EQ(dir_.read(".tirnel-tulvo.json").find("note"), std::string::npos);
}

TEST_F(StateFileTest, SaveCreatesAMissingGameFolder) {
  const platform::Path game = dir_.path("games/sbox");
  ASSERT_TRUE(save_install_state(platform::system_file_system(), game, kOneFile));
  EXPECT_EQ(load_install_state(platform::system_file_system(), game), kOneFile);
}

TEST_F(StateFileTest, SaveReplacesTheOlderStateWhole) {
  ASSERT_TRUE(save_install_state(platform::system_file_system(), dir_.path(), kOneFile));
  ASSERT_TRUE(
      save_install_state(platform::system_file_system(), dir_.path(), InstallState{"new", {}}));
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()),
            (InstallState{"new", {}}));
}

TEST_F(StateFileTest, FailedWriteLeavesTheOlderFileWhole) {
  ASSERT_TRUE(save_install_state(platform::system_file_system(), dir_.path(), kOneFile));
  const std::string before = dir_.read(".tirnel-tulvo.json");
  // A folder where the temporary file must go makes the write fail.
  const platform::Path temporary = temporary_path_for(dir_.path(".tirnel-tulvo.json"));
  std::filesystem::create_directory(temporary.native());
  auto saved =
      save_install_state(platform::system_file_system(), dir_.path(), InstallState{"other", {}});
  // The save reports failure, and the checks below show the older text still in place and still
  // loading as before.
  EXPECT_FALSE(saved);
  EXPECT_EQ(dir_.read(".tirnel-tulvo.json"), before);
  EXPECT_EQ(load_install_state(platform::system_file_system(), dir_.path()), kOneFile);
}

TEST_F(StateFileTest, GameFolderThatCannotBeCreatedIsReported) {
  dir_.write("file", "x");
  // "file" is a regular file, so no folder can be made beneath it.
  auto saved = save_install_state(platform::system_file_system(), dir_.path("file/game"), kOneFile);
  ASSERT_FALSE(saved);
  // The folder that could not be made (POSIX stops at "file/game", Windows at "file"), then the
  // system's error text with its code.
  EXPECT_TRUE(saved.error().text.starts_with("Не удалось создать state папку: " +
                                             dir_.path("file").lossy_text()))
      << saved.error().text;
  // The system's text and code come last, in parentheses, so only the final character is fixed
  // here.
  EXPECT_TRUE(saved.error().text.ends_with(")")) << saved.error().text;
}

}  // namespace
}  // namespace tulvo::install
