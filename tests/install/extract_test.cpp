/*
 * Tests extract_bundle, which writes a zip bundle's file entries into a game folder and returns
 * one InstalledFile, path and SHA-256 digest, per file entry in archive order. ExtractTest writes
 * each archive, built by raw_archive or libzip_archive, as bundle.zip beside the game folder. It
 * checks the result, the error text and the whole tree. FaultyFileSystem makes chosen operations
 * on chosen paths fail, to show that extraction stops at the first bad entry and keeps what came
 * before it. The last test compares extract_bundle with extract_one_at_a_time, a reference built
 * on check_relative_path and write_file_atomically, over game folders that hold symbolic and hard
 * links.
 */
#include "install/extract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/relative_path.h"
#include "testing/faulty_file_system.h"
#include "testing/links.h"
#include "testing/os_errors.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace tulvo::install {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using tulvo::testing::kZipBzip2;
using tulvo::testing::kZipDeflated;
using tulvo::testing::kZipFlagEncrypted;
using tulvo::testing::kZipFlagUtf8;
using tulvo::testing::kZipLzma;
using tulvo::testing::kZipStored;
using tulvo::testing::RawEntry;
namespace os_errors = tulvo::testing::os_errors;

// The record a correct extraction gives for a path and contents, hashed with the same sha256_hex
// the code under test uses.
InstalledFile record(std::string path, std::string_view contents) {
  return InstalledFile{std::move(path), sha256_hex(contents)};
}

// The game folder "game" inside a temporary folder; the archive lies beside it, outside.
class ExtractTest : public ::testing::Test {
 protected:
  // Only the empty game folder is made; tests that need former contents write them themselves.
  ExtractTest() { std::filesystem::create_directories(dir_.fs() / "game"); }

  platform::Path game() const { return dir_.path("game"); }

  // Each call overwrites bundle.zip, so loops can reuse one fixture; the archive stays in the
  // tree, which is why tree() expectations list it.
  Result<std::vector<InstalledFile>> extract(const std::string& archive_bytes) {
    dir_.write("bundle.zip", archive_bytes);
    return extract_bundle(platform::system_file_system(), dir_.path("bundle.zip"), game());
  }
  Result<std::vector<InstalledFile>> extract(const std::vector<RawEntry>& entries) {
    return extract(tulvo::testing::raw_archive(entries));
  }

  // Every file and folder below the temporary folder, as relative "/" paths.
  std::vector<std::string> tree() const {
    // Paths are relative to the temporary folder, not the game folder, so "bundle.zip" and "game"
    // appear too; the iterator's order is unspecified, hence the unordered matchers.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir_.fs())) {
      names.push_back(std::filesystem::relative(item.path(), dir_.fs()).generic_string());
    }
    return names;
  }

  tulvo::testing::TempDir dir_;
};

// The backslash in sub\file.txt is recorded and written as sub/file.txt, made/on/the/way is
// created for big.bin, and keep.txt, absent from the bundle, keeps its contents.
TEST_F(ExtractTest, WritesEveryFileEntryAndRecordsItInArchiveOrder) {
  dir_.write("game/keep.txt", "not in the bundle");
  dir_.write("game/sub/file.txt", "former contents");
  const std::string big(200'000, 'b');
  auto result = extract(tulvo::testing::libzip_archive({
      {"top.txt", "top", ZIP_CM_STORE},
      {"sub\\file.txt", "new contents", ZIP_CM_DEFLATE},
      {"made/on/the/way/big.bin", big, ZIP_CM_DEFLATE},
      {"empty.txt", "", ZIP_CM_STORE},
  }));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_THAT(*result,
              ElementsAre(record("top.txt", "top"), record("sub/file.txt", "new contents"),
                          record("made/on/the/way/big.bin", big), record("empty.txt", "")));
  EXPECT_EQ(dir_.read("game/top.txt"), "top");
  EXPECT_EQ(dir_.read("game/sub/file.txt"), "new contents");
  EXPECT_EQ(dir_.read("game/made/on/the/way/big.bin"), big);
  EXPECT_EQ(dir_.read("game/empty.txt"), "");
  EXPECT_EQ(dir_.read("game/keep.txt"), "not in the bundle");
  // The replacement of an existing file goes through game/sub/file.tirnel-tmp, which must be gone
  // after success.
  EXPECT_FALSE(dir_.exists("game/sub/file.tirnel-tmp"));
}

TEST_F(ExtractTest, SkipsDirectoryEntriesAndCreatesOnlyParentsOfFiles) {
  // "../" is a directory entry, so it is skipped rather than refused as a path outside the folder.
  auto result = extract({
      {.name = "../"},
      {.name = "empty-folder/"},
      {.name = "other\\"},
      {.name = "a/b.txt", .data = "b"},
  });
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_THAT(*result, ElementsAre(record("a/b.txt", "b")));
  // empty-folder and other are not created: only the parents of file entries are made.
  EXPECT_THAT(tree(), UnorderedElementsAreArray({"bundle.zip", "game", "game/a", "game/a/b.txt"}));
}

TEST_F(ExtractTest, RecordsTwoEntriesOfOneNameAndLeavesTheLater) {
  auto result = extract({
      {.name = "twice.txt", .data = "first"},
      {.name = "twice.txt", .data = "second", .method = kZipDeflated},
  });
  ASSERT_TRUE(result) << result.error().text;
  // Both entries are recorded, in order, each with its own digest; the file on disk holds the
  // later one's bytes.
  EXPECT_THAT(*result, ElementsAre(record("twice.txt", "first"), record("twice.txt", "second")));
  EXPECT_EQ(dir_.read("game/twice.txt"), "second");
}

TEST_F(ExtractTest, NamesFilesByTheDecodedEntryNames) {
  // Without the UTF-8 flag the name is read as code page 437, expected here as U+00C7 U+00DF; with
  // the flag, the invalid byte 0xFF becomes U+FFFD.
  auto result = extract({
      {.name = "cp437-\x80\xE1.txt", .data = "1"},
      {.name = "utf8-\xC3\xA4.txt", .data = "2", .flags = kZipFlagUtf8},
      {.name = "bad-\xFF.txt", .data = "3", .flags = kZipFlagUtf8},
  });
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_THAT(*result, ElementsAre(record("cp437-\u00C7\u00DF.txt", "1"),
                                   record("utf8-\u00E4.txt", "2"), record("bad-\uFFFD.txt", "3")));
  EXPECT_EQ(dir_.read("game/cp437-\u00C7\u00DF.txt"), "1");
  EXPECT_EQ(dir_.read("game/utf8-\u00E4.txt"), "2");
  EXPECT_EQ(dir_.read("game/bad-\uFFFD.txt"), "3");
}

TEST_F(ExtractTest, EmptyBundlesWriteNothing) {
  // An archive with no entries and one with only directory entries both count as empty, and
  // neither writes anything.
  for (const std::vector<RawEntry>& entries :
       {std::vector<RawEntry>{}, std::vector<RawEntry>{{.name = "a/"}, {.name = "b\\c\\"}}}) {
    auto result = extract(entries);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Tulvo bundle пуст");
    EXPECT_THAT(tree(), UnorderedElementsAreArray({"bundle.zip", "game"}));
  }
}

// A failing entry after good ones: the message, and what stays in the game folder.
struct FailureCase {
  // Shown by SCOPED_TRACE to tell the cases apart.
  std::string label;
  // Placed third, after two good entries and before after.txt.
  RawEntry entry;
  std::string text;
};

// In each case good.txt and more/good.txt are written, the bad entry and after.txt are not, and
// the former game/x.txt and game/sub/x.txt keep their bytes.
TEST_F(ExtractTest, EndsAtTheFirstBadEntryAndKeepsWhatWasWritten) {
  const std::string password =
      "Не удалось прочитать файл в bundle: unsupported Zip archive: Password required to "
      "decrypt file";
  const std::string method =
      "Не удалось прочитать файл в bundle: unsupported Zip archive: Compression method not "
      "supported";
  // Refused paths are shown with "/" separators; for example "c:\x.txt" appears as "c:/x.txt" and
  // "\\host\share\x.txt" as "//host/share/x.txt".
  const std::vector<FailureCase> cases = {
      {"parent", {.name = "../x.txt", .data = "x"}, "Недопустимый путь в manifest: ../x.txt"},
      {"parent, backslashes",
       {.name = "..\\x.txt", .data = "x"},
       "Недопустимый путь в manifest: ../x.txt"},
      {"root", {.name = "/x.txt", .data = "x"}, "Недопустимый путь в manifest: /x.txt"},
      {"drive", {.name = "C:x.txt", .data = "x"}, "Недопустимый путь в manifest: C:x.txt"},
      {"drive root", {.name = "c:\\x.txt", .data = "x"}, "Недопустимый путь в manifest: c:/x.txt"},
      {"share",
       {.name = "\\\\host\\share\\x.txt", .data = "x"},
       "Недопустимый путь в manifest: //host/share/x.txt"},
      {"encrypted",
       {.name = "x.txt", .flags = kZipFlagEncrypted, .stored_bytes = "123456789012"},
       password},
      {"encrypted folder",
       {.name = "x/", .flags = kZipFlagEncrypted, .stored_bytes = "123456789012"},
       password},
      {"bzip2", {.name = "x.txt", .data = "x", .method = kZipBzip2}, method},
      {"lzma", {.name = "x.txt", .data = "x", .method = kZipLzma}, method},
      {"altered after its CRC",
       {.name = "sub\\x.txt", .data = "altered", .crc = tulvo::testing::crc32_of("original")},
       "Не удалось прочитать sub/x.txt: Invalid checksum"},
      {"ZIP bomb",
       {.name = "x.txt",
        .data = std::string(8u << 20, '\0'),
        .method = kZipDeflated,
        .declared_size = 100},
       "Не удалось прочитать x.txt: invalid Zip archive: Entry data is longer than its declared "
       "size"},
      {"too large to hold",
       {.name = "x.txt", .data = "x", .method = kZipDeflated, .declared_size = 0xF0000000},
       "Не удалось прочитать x.txt: unsupported Zip archive: Entry of 4026531840 bytes exceeds "
       "the limit of 2147483648 bytes"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The game folder is rebuilt each round, so what one case wrote cannot satisfy the next one's
    // checks.
    std::filesystem::remove_all(dir_.fs() / "game");
    dir_.write("game/x.txt", "former");
    dir_.write("game/sub/x.txt", "former");
    auto result = extract({{.name = "good.txt", .data = "good"},
                           {.name = "more/good.txt", .data = "more", .method = kZipDeflated},
                           c.entry,
                           {.name = "after.txt", .data = "after"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(dir_.read("game/good.txt"), "good");
    EXPECT_EQ(dir_.read("game/more/good.txt"), "more");
    EXPECT_EQ(dir_.read("game/x.txt"), "former");
    EXPECT_EQ(dir_.read("game/sub/x.txt"), "former");
    // The exact tree: no after.txt and no .tirnel-tmp file anywhere.
    EXPECT_THAT(tree(), UnorderedElementsAreArray({"bundle.zip", "game", "game/good.txt",
                                                   "game/more", "game/more/good.txt", "game/x.txt",
                                                   "game/sub", "game/sub/x.txt"}));
  }
}

TEST_F(ExtractTest, ReportsArchivesThatCannotBeRead) {
  const std::string good = tulvo::testing::raw_archive({{.name = "a.txt", .data = "a"}});
  // The first half of a valid archive is reported just as bytes that are no archive at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"this is no archive",
       "Не удалось распаковать tulvo bundle: invalid Zip archive: Not a zip archive"},
      {good.substr(0, good.size() / 2),
       "Не удалось распаковать tulvo bundle: invalid Zip archive: Not a zip archive"},
  };
  for (const auto& [bytes, text] : cases) {
    auto result = extract(bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, text);
    EXPECT_THAT(tree(), UnorderedElementsAreArray({"bundle.zip", "game"}));
  }

  // A missing archive fails at opening, with the system's own text for a missing file.
  auto missing = extract_bundle(platform::system_file_system(), dir_.path("missing.zip"), game());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Не удалось открыть tulvo bundle: " + os_errors::missing_file());
}

TEST_F(ExtractTest, FailsWhereTheFileSystemRefuses) {
  // A folder in the place of a target fails at the rename, naming the target in its joined
  // form; a file in the place of a parent folder fails at the folder's creation.
  std::filesystem::create_directories(dir_.fs() / "game" / "folder.txt" / "inside");
  auto renamed =
      extract({{.name = "good.txt", .data = "good"}, {.name = "folder.txt", .data = "x"}});
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().text, "Не удалось заменить " + game().join("folder.txt").lossy_text() +
                                      ": " + os_errors::folder_in_the_way());
  EXPECT_EQ(dir_.read("game/good.txt"), "good");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.fs() / "game" / "folder.txt" / "inside"));

  dir_.write("game/plain", "a file");
  auto created = extract({{.name = "plain/inner.txt", .data = "x"}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text, "Не удалось создать папку: " + game().join("plain").lossy_text() +
                                      ": " + os_errors::file_in_the_way());
  EXPECT_EQ(dir_.read("game/plain"), "a file");

  // A folder that refuses a new entry (read-only, for a user who is not an administrator): the
  // folder that could not be made is named.
  tulvo::testing::FaultyFileSystem read_only;
  // Only creating game/new is made to fail; the message names that folder, not game/new/deeper.
  const platform::OsError denied = platform::OsError::from_code(EACCES);
  read_only.fail(tulvo::testing::FileOperation::kCreateDirectory, game().join("new"), denied);
  dir_.write("bundle.zip",
             tulvo::testing::raw_archive({{.name = "new/deeper/x.txt", .data = "x"}}));
  auto refused = extract_bundle(read_only, dir_.path("bundle.zip"), game());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "Не удалось создать папку: " + game().join("new").lossy_text() + ": " + denied.text());
  EXPECT_FALSE(dir_.exists("game/new"));

  // A folder in the place of the temporary file fails before the target is touched; the
  // message names the temporary file.
  dir_.write("game/sub/kept.dll", "former");
  // A folder named as kept.dll's temporary file blocks the write before the target is replaced.
  std::filesystem::create_directories(dir_.fs() / "game" / "sub" / "kept.tirnel-tmp");
  auto written = extract({{.name = "sub/kept.dll", .data = "new"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "Не удалось записать " +
                                      game().join("sub/kept.tirnel-tmp").lossy_text() + ": " +
                                      os_errors::folder_in_the_way());
  EXPECT_EQ(dir_.read("game/sub/kept.dll"), "former");
}

// Entries named like the installer's own files are refused before anything is written, wherever
// they stand in the archive.
TEST_F(ExtractTest, RefusesEntriesNamedLikeTheInstallersOwnFilesBeforeWritingAnything) {
  dir_.write("game/.tirnel-tulvo.json", "the state");
  // The check ignores letter case, a leading "./" and the trailing dot and space of the last
  // example; a state-file name counts as the first part of a path, the temporary extension in any
  // folder.
  const std::pair<std::string, std::string> cases[] = {
      {".tirnel-tulvo.json", ".tirnel-tulvo.json"},
      {".\\.TIRNEL-TULVO.json", "./.TIRNEL-TULVO.json"},
      {".tirnel-tulvo.json/x.txt", ".tirnel-tulvo.json/x.txt"},
      {"addons/game.tirnel-tmp", "addons/game.tirnel-tmp"},
      {"addons/GAME.Tirnel-Tmp. ", "addons/GAME.Tirnel-Tmp. "},
  };
  for (const auto& [entry, shown] : cases) {
    SCOPED_TRACE(entry);
    // ../outside.txt stands earlier and is invalid, yet the message is about the reserved name:
    // that refusal wins over the earlier entry's invalid path.
    auto result = extract({{.name = "first.txt", .data = "1"},
                           {.name = "../outside.txt", .data = "2"},
                           {.name = entry, .data = "3"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "Файл " + shown + " в bundle назван как служебный файл установщика");
    EXPECT_THAT(tree(),
                UnorderedElementsAreArray({"bundle.zip", "game", "game/.tirnel-tulvo.json"}));
    EXPECT_EQ(dir_.read("game/.tirnel-tulvo.json"), "the state");
  }
  // A directory entry of such a name is skipped like any other, and one below a folder is no
  // state file.
  auto result =
      extract({{.name = ".tirnel-tulvo.json/"}, {.name = "sub/.tirnel-tulvo.json", .data = "x"}});
  // sub/.tirnel-tulvo.json is accepted: only the state file's name at the top of the game folder
  // is reserved.
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_THAT(*result, ElementsAre(record("sub/.tirnel-tulvo.json", "x")));
}

// Failures of the file system at each step of a file's write, injected: the files before it
// are in place, the failing one and those after it are not written, and no temporary file is
// left anywhere.
TEST_F(ExtractTest, AFailingWriteLeavesTheEarlierFilesAndNoTemporaryFile) {
  const platform::OsError full = platform::OsError::other("No space left on device (os error 28)");
  const platform::Path target = game().join("sub/third.dll");
  // game/sub/third.tirnel-tmp, the name the failing write and flush steps use.
  const platform::Path temporary = temporary_path_for(target);
  struct Case {
    tulvo::testing::FileOperation operation;
    platform::Path path;
    std::string text;
  } const cases[] = {
      {tulvo::testing::FileOperation::kWrite, temporary,
       "Не удалось записать " + temporary.lossy_text() + ": " + full.text()},
      {tulvo::testing::FileOperation::kFlush, temporary,
       "Не удалось сохранить " + temporary.lossy_text() + ": " + full.text()},
      {tulvo::testing::FileOperation::kRename, target,
       "Не удалось заменить " + target.lossy_text() + ": " + full.text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Rebuilt each round, so files written by an earlier case cannot meet the tree check.
    std::filesystem::remove_all(dir_.fs() / "game");
    dir_.write("game/sub/third.dll", "former");
    dir_.write("bundle.zip", tulvo::testing::raw_archive({
                                 {.name = "first.txt", .data = "1"},
                                 {.name = "sub/second.txt", .data = "2"},
                                 {.name = "sub/third.dll", .data = "3"},
                                 {.name = "fourth.txt", .data = "4"},
                                 {.name = "new-folder/fifth.txt", .data = "5"},
                             }));
    tulvo::testing::FaultyFileSystem files;
    // Only the one operation on the one path fails; first.txt and sub/second.txt go through the
    // same file system unharmed.
    files.fail(c.operation, c.path, full);
    auto result = extract_bundle(files, dir_.path("bundle.zip"), game());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(dir_.read("game/sub/third.dll"), "former");
    // sub/third.dll keeps "former", while fourth.txt and new-folder are never made.
    EXPECT_THAT(tree(),
                UnorderedElementsAreArray({"bundle.zip", "game", "game/first.txt", "game/sub",
                                           "game/sub/second.txt", "game/sub/third.dll"}));
  }
}

// For a game folder "/t/game": given bare, it becomes "/t/game/sub/folder.txt"; given as
// "/t/game/", it stays and "sub/folder.txt" follows.
TEST_F(ExtractTest, ShowsTargetsAsTheFolderTextThenTheNameInSlashForm) {
  // The folder text as given, the system's separator unless it ends in one, then the checked
  // name with "/" separators, whatever the entry's name used.
  std::filesystem::create_directories(dir_.fs() / "game" / "sub" / "folder.txt" / "inside");
  const std::string folder = game().native();
  const std::string separator(1, platform::preferred_separator());
  for (const std::string& given : {folder, folder + "/", folder + separator}) {
    SCOPED_TRACE(given);
    // A file entry with no data, whose target is a folder, so the rename fails and its message
    // shows the target.
    dir_.write("bundle.zip", tulvo::testing::raw_archive({{.name = "sub\\folder.txt"}}));
    auto result = extract_bundle(platform::system_file_system(), dir_.path("bundle.zip"),
                                 platform::Path::from_native(given));
    ASSERT_FALSE(result);
    // Only the bare folder text gets the system's separator added; texts already ending in "/" or
    // the separator are shown as given.
    const std::string joined = given == folder ? folder + separator : given;
    EXPECT_EQ(result.error().text, "Не удалось заменить " + joined +
                                       "sub/folder.txt: " + os_errors::folder_in_the_way());
  }
}

}  // namespace
}  // namespace tulvo::install

namespace tulvo::install {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Extraction one entry after the other, each file written by write_file_atomically once its
// folder is made: what extract_bundle, with its writes batched, must agree with.
Result<std::vector<InstalledFile>> extract_one_at_a_time(const platform::Path& game,
                                                         const Entries& entries) {
  // Stops at the first failure like extract_bundle, but checks each entry's path only when it is
  // reached and does not refuse the installer's own names.
  const platform::FileSystem& files = platform::system_file_system();
  std::vector<InstalledFile> installed;
  for (const auto& [name, data] : entries) {
    auto relative = check_relative_path(name);
    if (!relative)
      return std::unexpected(relative.error());
    const platform::Path target = game.join(*relative);
    // Makes the whole chain of parent folders before each file, as the batched extraction must end
    // up doing.
    if (auto created = files.create_directories(*target.parent()); !created)
      return std::unexpected(create_folder_error(created.error()));
    if (auto written = write_file_atomically(files, target, data); !written)
      return std::unexpected(written.error());
    // Records the checked name, with "/" separators, not the entry's text.
    installed.push_back(record(*relative, data));
  }
  return installed;
}

// Everything below a folder, links not followed: each link with where it leads, each file with
// its contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = item.path().lexically_relative(root).generic_string();
    // is_symlink is tested first because is_directory follows links; the iterator does not descend
    // into linked folders, so each link appears once, with its target.
    if (item.is_symlink()) {
      found[name] = "link to " + fs::read_symlink(item.path()).generic_string();
    } else if (item.is_directory()) {
      found[name] = "folder";
    } else {
      std::ifstream in(item.path(), std::ios::binary);
      found[name] = "file: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return found;
}

// The outcome as text, with the folder's path left out of its messages.
std::string outcome(const Result<std::vector<InstalledFile>>& result, const fs::path& root) {
  // The two runs use different temporary folders, so each root's path becomes {root} to let their
  // messages compare equal.
  if (!result) {
    std::string text = result.error().text;
    const std::string prefix = root.string();
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
      text.replace(at, prefix.size(), "{root}");
    return "failed: " + text;
  }
  std::string text = "installed:";
  // Only the paths are listed; the snapshots compare the contents.
  for (const InstalledFile& file : *result)
    text += " " + file.path;
  return text;
}

// Names that lead to one file, or one folder, through links: the batched extraction ends as
// one that writes each entry in turn would, with the same files, links and message.
TEST(ExtractThroughLinks, AgreesWithWritingOneEntryAtATime) {
  using tulvo::testing::LinkKind;
  using tulvo::testing::make_link;
  struct Case {
    // Shown by SCOPED_TRACE and, when the links cannot be made, in the skip message.
    const char* what;
    // Makes the game folder's links below the folder holding "game" and "outside"; gives why
    // they cannot be made here.
    std::function<std::optional<std::string>(const fs::path&)> prepare;
    Entries entries;
    // Whether writing one entry at a time succeeds; checked on the reference, which the batched
    // run must then match.
    bool installs;
  } const cases[] = {
      {"a folder reached by two names",
       [](const fs::path& root) {
         // alias/b.dll and real/b.txt share one temporary file, real/b.tirnel-tmp, because alias
         // leads to real.
         fs::create_directories(root / "game" / "real");
         return make_link(LinkKind::kSymbolic, "real", root / "game" / "alias");
       },
       {{"real/a.txt", "first"},
        {"alias/a.txt", "second"},
        {"alias/b.dll", "b"},
        {"real/b.txt", "shares b.dll's temporary file"},
        {"real/c.txt", "c"}},
       true},
      {"a link to a folder that an entry replaces",
       [](const fs::path& root) {
         // The file entry "alias" replaces the link, so alias/b.txt then finds a file where its
         // folder should be, and the install fails.
         fs::create_directories(root / "game" / "real");
         return make_link(LinkKind::kSymbolic, "real", root / "game" / "alias");
       },
       {{"alias/a.txt", "into the folder"},
        {"alias", "a file in the link's place"},
        {"alias/b.txt", "no folder there any more"}},
       false},
      {"a link to a file outside",
       [](const fs::path& root) {
         // A relative link from game/l.txt to ../outside/o.txt: the entry must replace the link,
         // leaving o.txt's bytes as they were.
         return make_link(LinkKind::kSymbolic, fs::path("..") / "outside" / "o.txt",
                          root / "game" / "l.txt");
       },
       {{"l.txt", "replaces the link"}, {"m.txt", "m"}},
       true},
      {"second names of a file outside",
       [](const fs::path& root) -> std::optional<std::string> {
         // x.txt and y.txt are second names of outside/o.txt; writing them must not change o.txt,
         // checked after the extraction.
         if (auto refused =
                 make_link(LinkKind::kHard, root / "outside" / "o.txt", root / "game" / "x.txt"))
           return refused;
         return make_link(LinkKind::kHard, root / "outside" / "o.txt", root / "game" / "y.txt");
       },
       {{"x.txt", "x"}, {"y.txt", "y"}, {"x.txt", "x again"}},
       true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tulvo::testing::TempDir batched_root;
    tulvo::testing::TempDir single_root;
    std::optional<std::string> refused;
    // Both roots get the same layout; once one refuses a link, prepare is not called again and the
    // case is skipped.
    for (const tulvo::testing::TempDir* root : {&batched_root, &single_root}) {
      fs::create_directories(root->fs() / "game");
      root->write("outside/o.txt", "outside bytes");
      if (!refused)
        refused = c.prepare(root->fs());
    }
    if (refused) {
      skipped += std::string(" ") + c.what + ": " + *refused + ";";
      continue;
    }
    std::vector<RawEntry> raw;
    for (const auto& [name, data] : c.entries)
      raw.push_back({.name = name, .data = data});
    batched_root.write("bundle.zip", tulvo::testing::raw_archive(raw));

    const auto batched = extract_bundle(platform::system_file_system(),
                                        batched_root.path("bundle.zip"), batched_root.path("game"));
    const auto single = extract_one_at_a_time(single_root.path("game"), c.entries);
    // The reference must itself succeed or fail as the case expects; on a mismatch its outcome is
    // printed.
    EXPECT_EQ(single.has_value(), c.installs) << outcome(single, single_root.fs());
    EXPECT_EQ(outcome(batched, batched_root.fs()), outcome(single, single_root.fs()));
    // The reference root never had an archive, so the batched root's bundle.zip is removed before
    // the snapshots are compared.
    fs::remove(batched_root.fs() / "bundle.zip");
    EXPECT_EQ(snapshot(batched_root.fs()), snapshot(single_root.fs()));
    EXPECT_EQ(batched_root.read("outside/o.txt"), "outside bytes");
  }
  // Skips only after every case has run, so the cases whose links could be made are still checked.
  if (!skipped.empty())
    GTEST_SKIP() << "cases left out, their links cannot be made here:" << skipped;
}

}  // namespace
}  // namespace tulvo::install
