/*
 * Tests the install helpers against real files in a TempDir, and against a FaultyFileSystem that
 * fails one chosen operation on one chosen path with a given OsError. The naming tests fix how
 * temporary names, manifest paths, digests and reserved installer names are read. The
 * write_file_atomically tests follow the steps the write takes: remove a left-over temporary file,
 * create it, write, flush, rename it over the target, then flush the folder. For each step they
 * check that a failure gives the right message and leaves the target and the temporary file as
 * expected.
 */
#include "install/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

using tulvo::testing::TempDir;
namespace testing = tulvo::testing;

// Only the last extension of the file name is replaced by ".tirnel-tmp". "archive.tar.gz" keeps
// ".tar", a name with no dot such as "readme" gets the suffix appended, a leading-dot name such as
// ".config" counts as having no extension, and the empty extension of "notes." is replaced.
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

// Accepted names come back with backslashes turned into slashes and otherwise unchanged, so "./"
// and "//" survive. ".." is refused only as a whole component, so "..a/a.." passes. Roots, drive
// letters (even "C:a.txt"), UNC and "\\?\" forms are refused, as are empty names and names that
// resolve to the folder itself.
TEST(CheckRelativePath, AcceptsNamesBelowTheFolderOnly) {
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
      // ASSERT stops the loop at the first accepted name that fails, since dereferencing the
      // result below would be invalid.
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
      EXPECT_EQ(*result, c.accepted);
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      // The message shows the name as passed, backslashes and all.
      EXPECT_EQ(result.error().text, std::string("Недопустимый путь в manifest: ") + c.name);
    }
  }
}

// Expects lowercase hex. The cases cover empty input, a short input, an input of several blocks
// and a million bytes.
TEST(Sha256Hex, MatchesTheStandardExamples) {
  struct Case {
    std::string data;
    const char* digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sha256_hex(c.data), c.digest);
}

// digest_matches ignores only letter case: a leading space, a missing character or a "sha256:"
// prefix each make it a mismatch.
TEST(DigestMatches, FoldsOnlyAsciiLetterCase) {
  const std::string digest = sha256_hex("abc");
  std::string upper = digest;
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(digest_matches(upper, digest));
  EXPECT_FALSE(digest_matches(" " + digest, digest));
  EXPECT_FALSE(digest_matches(digest.substr(1), digest));
  EXPECT_FALSE(digest_matches("sha256:" + digest, digest));
}

// The state file is reserved only at the top of the game folder. The match ignores case, leading
// "./" and doubled slashes, and trailing dots and spaces. A name ending in "tirnel-tmp" is
// reserved at any depth and as any component, even bare "tirnel-tmp", but not when another
// extension follows.
TEST(IsInstallerName, NamesTheStateFileAndTemporaryFilesAsWindowsReadsThem) {
  struct Case {
    const char* name;
    bool reserved;
  } const cases[] = {
      {".tirnel-tulvo.json", true},
      {"./.tirnel-tulvo.json", true},
      {".//.tirnel-tulvo.json", true},
      {".TIRNEL-Tulvo.JSON", true},
      {".tirnel-tulvo.json. .", true},          // Windows drops trailing dots and spaces
      {".tirnel-tulvo.json/inside.txt", true},  // a folder in the state file's place
      {"sub/.tirnel-tulvo.json", false},        // only the game folder's own is the state file
      {"a.tirnel-tulvo.json", false},
      {".tirnel-tulvo.jso", false},
      {"game.tirnel-tmp", true},
      {"sub/readme.TIRNEL-TMP", true},
      {"game.tirnel-tmp.", true},
      {"tirnel-tmp", true},
      {"x.tirnel-tmp/file.txt", true},  // a folder named like a temporary file
      {"game.tirnel-tmp.dll", false},
      {"tirnel-tmp-notes.txt", false},
      {"addons/game.dll", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_installer_name(c.name), c.reserved) << c.name;
}

// The second hold fails at once with the busy message rather than blocking. After the first hold
// is reset, a new hold succeeds. A lock failure injected by the file system is reported with the
// folder's text and the OS error text.
TEST(HoldGameFolder, RefusesASecondHoldWithoutWaiting) {
  TempDir dir;
  auto first = hold_game_folder(platform::system_file_system(), dir.path());
  ASSERT_TRUE(first.has_value()) << first.error().text;
  const auto second = hold_game_folder(platform::system_file_system(), dir.path());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text, "В этой папке уже идёт установка или удаление Tulvo");
  first->reset();
  EXPECT_TRUE(hold_game_folder(platform::system_file_system(), dir.path()).has_value());

  testing::FaultyFileSystem faulty;
  faulty.fail(testing::FileOperation::kLockFolder, dir.path(), platform::OsError::other("boom"));
  const auto failed = hold_game_folder(faulty, dir.path());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text,
            "Не удалось заблокировать папку " + dir.path().lossy_text() + ": boom");
}

// Calling it twice must give the same path, so a later step can find the bundle an earlier one
// wrote.
TEST(TempBundlePath, IsTheVersionedNameInTheTemporaryFolder) {
  const Path path = temp_bundle_path(platform::system_file_system());
  EXPECT_EQ(path, platform::system_file_system().temp_directory().join("tirnel-tulvo-0.1.0.zip"));
  EXPECT_EQ(temp_bundle_path(platform::system_file_system()), path);
}

TEST(CreateFolderError, NamesTheFolderAndTheCause) {
  EXPECT_EQ(
      create_folder_error({Path::from_text("game/sub"), platform::OsError::other("boom")}).text,
      "Не удалось создать папку: game/sub: boom");
}

// Each test gets its own TempDir, so files from one test never reach another.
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
  // The temporary name is derived from the target, "a.dll" giving "a.tirnel-tmp", and must be gone
  // after success.
  EXPECT_FALSE(dir.exists("a.tirnel-tmp"));
}

TEST_F(WriteFileAtomically, EmptyDataGivesAnEmptyFile) {
  ASSERT_TRUE(write_file_atomically(platform::system_file_system(), dir.path("empty.bin"), ""));
  EXPECT_TRUE(dir.exists("empty.bin"));
  EXPECT_EQ(dir.read("empty.bin"), "");
}

// The left-over is longer than "new", so any of its bytes surviving past the new data would show
// in the target.
TEST_F(WriteFileAtomically, TruncatesAndReusesALeftOverTemporaryFile) {
  dir.write("state.tirnel-tmp", "a much longer left-over from a failed write");
  ASSERT_TRUE(write_file_atomically(platform::system_file_system(), dir.path("state.json"), "new"));
  EXPECT_EQ(dir.read("state.json"), "new");
  EXPECT_FALSE(dir.exists("state.tirnel-tmp"));
}

TEST_F(WriteFileAtomically, ARenameOverAFolderLeavesTheTargetAndNoTemporaryFile) {
  // A non-empty folder at the target path makes the rename fail. The "inside" folder proves it was
  // not removed to make room.
  std::filesystem::create_directories(dir.fs() / "target.dat" / "inside");
  const auto result =
      write_file_atomically(platform::system_file_system(), dir.path("target.dat"), "payload");
  ASSERT_FALSE(result);
  const std::string prefix = "Не удалось заменить " + dir.path("target.dat").lossy_text() + ": ";
  EXPECT_TRUE(result.error().text.starts_with(prefix)) << result.error().text;
  // Only the ending is checked, since the system's wording of the error varies.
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
  // Each case starts from a fresh FaultyFileSystem and resets the target to "former", so one
  // case's injected failure or result cannot carry into the next.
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
  // A folder at the temporary name makes creation fail. Its "kept" child shows nothing under it
  // was deleted.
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
  // The left-over must be removed before the temporary file is made. The injected failure on that
  // remove stops the write before the target is touched.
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

// The parent folder is missing, so creating the temporary file fails and the message names the
// temporary path. The write never creates missing folders.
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
