#include "install/atomic_write.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

using platform::Path;

using tulvo::testing::TempDir;
namespace testing = tulvo::testing;

TEST(TemporaryPath, ReplacesTheExtensionOfTheFileName) {
  struct Case {
    const char* target;
    const char* temporary;
  } const cases[] = {
      {"game.dll", "game.tirnel-tmp"},
      {"archive.tar.gz", "archive.tar.tirnel-tmp"},
      {"readme", "readme.tirnel-tmp"},
      {".config", ".config.tirnel-tmp"},
      {".tirnel-tulvo.json", ".tirnel-tulvo.tirnel-tmp"},
      {"notes.", "notes.tirnel-tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temporary_path_for(Path::from_text(c.target)).native(), c.temporary);
    // Only the file name counts: a dot in a folder name is not an extension.
    const Path in_folder = Path::from_text("v1.2").join(c.target);
    EXPECT_EQ(temporary_path_for(in_folder).native(),
              Path::from_text("v1.2").join(c.temporary).native());
  }
}

TEST(CreateFolderError, NamesTheFolderAndTheCause) {
  EXPECT_EQ(
      create_folder_error({Path::from_text("game/sub"), platform::OsError::other("boom")}).text,
      "Не удалось создать папку: game/sub: boom");
}

class WriteFileAtomically : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(WriteFileAtomically, WritesNewAndReplacesExistingFiles) {
  ASSERT_TRUE(write_file_atomically(platform::system_file_system(), dir.path("a.dll"), "first"));
  EXPECT_EQ(dir.read("a.dll"), "first");
  ASSERT_TRUE(
      write_file_atomically(platform::system_file_system(), dir.path("a.dll"), "second, longer"));
  EXPECT_EQ(dir.read("a.dll"), "second, longer");
  EXPECT_FALSE(dir.exists("a.tirnel-tmp"));
}

TEST_F(WriteFileAtomically, EmptyDataGivesAnEmptyFile) {
  ASSERT_TRUE(write_file_atomically(platform::system_file_system(), dir.path("empty.bin"), ""));
  EXPECT_TRUE(dir.exists("empty.bin"));
  EXPECT_EQ(dir.read("empty.bin"), "");
}

TEST_F(WriteFileAtomically, TruncatesAndReusesALeftOverTemporaryFile) {
  dir.write("state.tirnel-tmp", "a much longer left-over from a failed write");
  ASSERT_TRUE(write_file_atomically(platform::system_file_system(), dir.path("state.json"), "new"));
  EXPECT_EQ(dir.read("state.json"), "new");
  EXPECT_FALSE(dir.exists("state.tirnel-tmp"));
}

TEST_F(WriteFileAtomically, ARenameOverAFolderLeavesTheTargetAndNoTemporaryFile) {
  std::filesystem::create_directories(dir.fs() / "target.dat" / "inside");
  const auto result =
      write_file_atomically(platform::system_file_system(), dir.path("target.dat"), "payload");
  ASSERT_FALSE(result);
  const std::string prefix = "Не удалось заменить " + dir.path("target.dat").lossy_text() + ": ";
  EXPECT_TRUE(result.error().text.starts_with(prefix)) << result.error().text;
  EXPECT_TRUE(result.error().text.ends_with(")")) << "system errors end in (os error N)";
  EXPECT_TRUE(std::filesystem::is_directory(dir.fs() / "target.dat" / "inside"));
  EXPECT_FALSE(dir.exists("target.tirnel-tmp"));
}

// A failure at any step after the temporary file was made removes it; the target keeps what it
// had. Each step's text names the temporary file, or the target for the rename.
TEST_F(WriteFileAtomically, AFailedStepLeavesNoTemporaryFile) {
  const Path target = dir.path("game.dll");
  const Path temporary = dir.path("game.tirnel-tmp");
  const platform::OsError disk_full =
      platform::OsError::other("No space left on device (os error 28)");
  const platform::OsError io = platform::OsError::other("Input/output error (os error 5)");
  struct Case {
    testing::FileOperation operation;
    Path path;
    platform::OsError error;
    std::string text;
  } const cases[] = {
      {testing::FileOperation::kWrite, temporary, disk_full,
       "Не удалось записать " + temporary.lossy_text() + ": " + disk_full.text()},
      {testing::FileOperation::kFlush, temporary, io,
       "Не удалось сохранить " + temporary.lossy_text() + ": " + io.text()},
      {testing::FileOperation::kRename, target, io,
       "Не удалось заменить " + target.lossy_text() + ": " + io.text()},
      {testing::FileOperation::kFlushFolder, dir.path(), io,
       "Не удалось заменить " + target.lossy_text() + ": " + io.text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("game.dll", "former");
    testing::FaultyFileSystem files;
    files.fail(c.operation, c.path, c.error);
    const auto result = write_file_atomically(files, target, "new contents");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_FALSE(dir.exists("game.tirnel-tmp"));
    // Only a failure to make the rename durable comes after the target was replaced.
    EXPECT_EQ(dir.read("game.dll"),
              c.operation == testing::FileOperation::kFlushFolder ? "new contents" : "former");
  }
}

// Made but not written: a temporary file that could not even be opened is not the write's to
// remove (it may be a folder of that name, or another's file).
TEST_F(WriteFileAtomically, AFailedCreationRemovesNothing) {
  std::filesystem::create_directories(dir.fs() / "game.tirnel-tmp" / "kept");
  const auto result =
      write_file_atomically(platform::system_file_system(), dir.path("game.dll"), "x");
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::filesystem::is_directory(dir.fs() / "game.tirnel-tmp" / "kept"));
}

// What has the temporary file's name is removed before the file is made anew; when it cannot be
// removed, nothing is written, and the text names the temporary file.
TEST_F(WriteFileAtomically, ALeftOverThatCannotBeRemovedEndsTheWrite) {
  dir.write("game.dll", "former");
  dir.write("game.tirnel-tmp", "left over");
  const platform::OsError busy = platform::OsError::other("Device or resource busy (os error 16)");
  testing::FaultyFileSystem files;
  files.fail(testing::FileOperation::kRemove, dir.path("game.tirnel-tmp"), busy);
  const auto result = write_file_atomically(files, dir.path("game.dll"), "new contents");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text,
            "Не удалось записать " + dir.path("game.tirnel-tmp").lossy_text() + ": " + busy.text());
  EXPECT_EQ(dir.read("game.dll"), "former");
  EXPECT_EQ(dir.read("game.tirnel-tmp"), "left over");
}

TEST_F(WriteFileAtomically, AMissingFolderFailsAtTheTemporaryFile) {
  const Path target = dir.path("missing").join("file.txt");
  const auto result = write_file_atomically(platform::system_file_system(), target, "x");
  ASSERT_FALSE(result);
  const std::string prefix =
      "Не удалось записать " + temporary_path_for(target).lossy_text() + ": ";
  EXPECT_TRUE(result.error().text.starts_with(prefix)) << result.error().text;
  EXPECT_TRUE(result.error().text.ends_with(")")) << "system errors end in (os error N)";
  EXPECT_FALSE(dir.exists("missing"));
}

}  // namespace
}  // namespace tulvo::install
