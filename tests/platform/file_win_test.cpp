/*
 * Tests the Windows side of the platform file layer through system_file_system(). Topics are error
 * texts, creating and replacing files, reading, renaming, removing read-only files and links, kind
 * lookups, canonical paths, locked files, folder locks and the temporary folder. Each test works
 * in its own TempDir. Link tests run only where the system lets the user make links, and skip
 * otherwise. Cross-process lock tests start a helper program through system_processes and
 * coordinate with it only through marker files: the child writes "ready", and the test writes "go"
 * or "stop".
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/handle_win.h"
#include "platform/processes.h"
#include "platform/wide_win.h"
#include "test_child_win.h"
#include "testing/links.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

const FileSystem& files() {
  return system_file_system();
}

using testing::TempDir;

// SetFileAttributesW replaces the whole attribute set with read-only. A failed ASSERT here returns
// only from this helper, not from the calling test.
void set_read_only(const Path& path) {
  ASSERT_TRUE(SetFileAttributesW(to_wide(path.native()).c_str(), FILE_ATTRIBUTE_READONLY));
}

// Checks the common form of every OsError text: a non-empty system description, then " (os error
// N)", with no CR or LF anywhere. It returns the text for further checks.
std::string expect_os_error_text(const OsError& error, int code) {
  EXPECT_EQ(error.code(), code);
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  EXPECT_TRUE(error.text().ends_with(suffix)) << error.text();
  EXPECT_GT(error.text().size(), suffix.size()) << "no description: " << error.text();
  EXPECT_EQ(error.text().find_first_of("\r\n"), std::string::npos) << error.text();
  return error.text();
}

// Name-too-long applies to ERROR_FILENAME_EXCED_RANGE only, while path-not-found still counts as
// not-found. 0x3FFFFFF0 is 1073741808 in decimal, which is why the fallback text shows that
// number.
TEST(OsErrorWin, SystemDescriptionThenCode) {
  EXPECT_TRUE(OsError::from_code(ERROR_FILENAME_EXCED_RANGE).is_name_too_long());
  EXPECT_FALSE(OsError::from_code(ERROR_PATH_NOT_FOUND).is_name_too_long());
  expect_os_error_text(OsError::from_code(ERROR_FILE_NOT_FOUND), 2);
  expect_os_error_text(OsError::from_code(ERROR_ACCESS_DENIED), 5);
  EXPECT_TRUE(OsError::from_code(ERROR_ACCESS_DENIED).is_access_denied());
  EXPECT_TRUE(OsError::from_code(ERROR_PATH_NOT_FOUND).is_not_found());
  // A code the system has no text for still gives a text with the code.
  EXPECT_EQ(OsError::from_code(0x3FFFFFF0).text(), "unknown error (os error 1073741808)");
}

TEST(FileWin, WritesFlushesAndReadsBack) {
  TempDir dir;
  const Path path = dir.path("data.bin");
  // The NUL and CR LF bytes make any text-mode translation or C-string cut show up in the
  // read-back. The total is 5 + 200000 bytes.
  const std::string data = std::string("a\0b\r\n", 5) + std::string(200000, 'x');
  {
    auto file = files().create_new(path);
    ASSERT_TRUE(file.has_value()) << file.error().text();
    ASSERT_TRUE((*file)->write_all(data).has_value());
    ASSERT_TRUE((*file)->flush_to_disk().has_value());
    ASSERT_TRUE((*file)->close().has_value());
  }
  EXPECT_EQ(files().read_whole_file(path).value(), data);  // binary: no line-end translation
  {
    // A new file only: an existing name is refused, and replace_with_new makes it anew.
    auto refused = files().create_new(path);
    ASSERT_FALSE(refused.has_value());
    expect_os_error_text(refused.error(), ERROR_FILE_EXISTS);
    // The replacing file is dropped at the end of the scope without being written, so the name
    // then holds an empty file.
    auto file = files().replace_with_new(path);
    ASSERT_TRUE(file.has_value()) << file.error().text();
  }
  EXPECT_EQ(files().read_whole_file(path).value(), "");

  auto input = files().open_for_reading(dir.path("missing"));
  ASSERT_FALSE(input.has_value());
  expect_os_error_text(input.error(), ERROR_FILE_NOT_FOUND);
  // Passing a folder to read_whole_file fails instead of returning empty contents.
  EXPECT_FALSE(files().read_whole_file(dir.path()).has_value());  // a folder
}

// A successful rename moves the source onto the target. A refused rename leaves both the folder
// and the source untouched.
TEST(FileWin, RenameReplacesAnExistingFileAndRefusesAFolder) {
  TempDir dir;
  dir.write("new.tirnel-tmp", "new contents");
  dir.write("target.dll", "old contents");
  ASSERT_TRUE(
      files().rename_replacing(dir.path("new.tirnel-tmp"), dir.path("target.dll")).has_value());
  EXPECT_EQ(dir.read("target.dll"), "new contents");
  EXPECT_FALSE(dir.exists("new.tirnel-tmp"));

  dir.write("again.tirnel-tmp", "kept");
  ASSERT_TRUE(files().create_directories(dir.path("folder")).has_value());
  const auto refused = files().rename_replacing(dir.path("again.tirnel-tmp"), dir.path("folder"));
  ASSERT_FALSE(refused.has_value());
  // Only the "(...)" ending of the error form is checked, because the exact code for a folder
  // target is not pinned here.
  EXPECT_TRUE(refused.error().text().ends_with(")")) << refused.error().text();
  EXPECT_TRUE(files().is_directory(dir.path("folder")));
  EXPECT_EQ(dir.read("again.tirnel-tmp"), "kept");
}

// Removing a read-only file succeeds. Removing a missing file reports ERROR_FILE_NOT_FOUND (2).
TEST(FileWin, RemovesReadOnlyFilesAndReportsMissingOnes) {
  TempDir dir;
  dir.write("plain.txt", "a");
  dir.write("read-only.txt", "b");
  set_read_only(dir.path("read-only.txt"));
  ASSERT_TRUE(files().remove_file(dir.path("plain.txt")).has_value());
  const auto removed = files().remove_file(dir.path("read-only.txt"));
  ASSERT_TRUE(removed.has_value()) << removed.error().text();
  EXPECT_FALSE(dir.exists("read-only.txt"));

  const auto missing = files().remove_file(dir.path("plain.txt"));
  ASSERT_FALSE(missing.has_value());
  expect_os_error_text(missing.error(), ERROR_FILE_NOT_FOUND);
  // A folder is not deleted as a file, not even by the second attempt that follows a refusal
  // of access: the first refusal is the error.
  ASSERT_TRUE(files().create_directories(dir.path("folder")).has_value());
  const auto folder = files().remove_file(dir.path("folder"));
  ASSERT_FALSE(folder.has_value());
  // The folder yields ERROR_ACCESS_DENIED (5), and it must still exist afterwards.
  expect_os_error_text(folder.error(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(files().is_directory(dir.path("folder")));
}

// Symbolic links, where the system lets this user make them (Windows asks for developer mode
// or an administrator).
class FileLinksWin : public ::testing::Test {
 protected:
  // Only the first link decides whether the suite skips. Once one link could be made, failing to
  // make the other two is a real failure.
  void SetUp() override {
    dir_.write("game\\sbox.exe", "MZ");
    if (!link("file-link", "game\\sbox.exe", 0))
      GTEST_SKIP() << "symbolic links cannot be made here (error " << GetLastError() << ")";
    ASSERT_TRUE(link("dangling-link", "missing.exe", 0));
    ASSERT_TRUE(link("folder-link", "game", SYMBOLIC_LINK_FLAG_DIRECTORY));
  }

  // True when the link is there afterwards (some emulations report success and make none).
  bool link(std::string_view name, std::string_view target, DWORD flags) {
    // ALLOW_UNPRIVILEGED_CREATE is added to every request so that developer mode is enough and
    // administrator rights are not needed.
    const std::wstring link_name = to_wide(dir_.path(name).native());
    if (!CreateSymbolicLinkW(link_name.c_str(), to_wide(dir_.path(target).native()).c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return false;
    }
    // Success is confirmed by the reparse-point attribute on the name itself, because a reported
    // success alone is not trusted.
    const DWORD attributes = GetFileAttributesW(link_name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

  TempDir dir_;
};

// Kind queries follow links, including a folder link in the middle of a path. A dangling link is
// neither a file nor a folder.
TEST_F(FileLinksWin, KindTestsFollowLinksAndADanglingOneIsNothing) {
  struct Case {
    const char* name;
    bool regular, directory;
  } const cases[] = {
      {"file-link", true, false},
      {"dangling-link", false, false},
      {"folder-link", false, true},
      {"folder-link\\sbox.exe", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files().is_regular_file(dir_.path(c.name)), c.regular) << c.name;
    EXPECT_EQ(files().is_directory(dir_.path(c.name)), c.directory) << c.name;
  }
}

// Resolving through the folder link must give the same text as the direct path. The dangling link
// has nothing to resolve to and fails.
TEST_F(FileLinksWin, CanonicalFormResolvesTheLink) {
  const auto through_link = files().canonical(dir_.path("folder-link\\sbox.exe"));
  ASSERT_TRUE(through_link.has_value()) << through_link.error().text();
  const auto direct = files().canonical(dir_.path("game\\sbox.exe"));
  ASSERT_TRUE(direct.has_value()) << direct.error().text();
  EXPECT_EQ(through_link->native(), direct->native());
  EXPECT_FALSE(files().canonical(dir_.path("dangling-link")).has_value());
}

TEST_F(FileLinksWin, RemovingALinkRemovesTheLinkItself) {
  // The target is made read-only. Its unchanged "MZ" at the end shows that removing each link did
  // not reach or alter the target.
  set_read_only(dir_.path("game\\sbox.exe"));
  for (const char* name : {"file-link", "dangling-link"}) {
    const auto removed = files().remove_file(dir_.path(name));
    ASSERT_TRUE(removed.has_value()) << name << ": " << removed.error().text();
    EXPECT_FALSE(dir_.exists(name)) << name;
  }
  EXPECT_EQ(dir_.read("game\\sbox.exe"), "MZ");
}

// Lookups accept either separator, any letter case and a trailing backslash. The NUL device is
// neither a file nor a folder.
TEST(FileWin, KindTestsFollowThePathAndNeverFail) {
  TempDir dir;
  dir.write("game\\sbox.exe", "MZ");
  struct Case {
    Path path;
    bool regular, directory;
  } const cases[] = {
      {dir.path("game\\sbox.exe"), true, false},
      {dir.path("game/sbox.exe"), true, false},
      {dir.path("GAME\\SBOX.EXE"), true, false},
      {dir.path("game"), false, true},
      {dir.path("game\\"), false, true},
      {dir.path("missing"), false, false},
      {dir.path("missing\\sbox.exe"), false, false},
      {Path::from_text("NUL"), false, false},
      {Path::from_text("C:\\"), false, true},
      {Path::from_text(std::string("C:\\\0evil", 8)), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files().is_regular_file(c.path), c.regular) << c.path.lossy_text();
    EXPECT_EQ(files().is_directory(c.path), c.directory) << c.path.lossy_text();
  }
}

// A mixed "\\" and "/" path creates every level. Asking again for existing levels succeeds. A
// regular file in the path makes creation fail.
TEST(FileWin, CreatesFolderTrees) {
  TempDir dir;
  ASSERT_TRUE(files().create_directories(dir.path("a\\b/c")).has_value());
  EXPECT_TRUE(files().is_directory(dir.path("a\\b\\c")));
  EXPECT_TRUE(files().create_directories(dir.path("a\\b")).has_value());  // existing: success
  dir.write("file", "x");
  const auto blocked = files().create_directories(dir.path("file\\sub"));
  EXPECT_FALSE(blocked.has_value());
}

TEST(FileWin, CanonicalFormHasTheStoredCaseAndTheExtendedPrefix) {
  TempDir dir;
  ASSERT_TRUE(files().create_directories(dir.path("Steam Library\\Common")).has_value());
  const auto stored = files().canonical(dir.path("Steam Library\\Common"));
  ASSERT_TRUE(stored.has_value()) << stored.error().text();
  EXPECT_TRUE(stored->native().starts_with("\\\\?\\")) << stored->native();
  EXPECT_TRUE(stored->native().ends_with("\\Steam Library\\Common")) << stored->native();

  // Typed in other letter case, with "." and ".." (which Windows removes from the text before
  // it looks anything up): the same stored spelling.
  const auto retyped = files().canonical(dir.path("steam library\\.\\x\\..\\COMMON"));
  ASSERT_TRUE(retyped.has_value()) << retyped.error().text();
  EXPECT_EQ(retyped->native(), stored->native());

  const auto missing = files().canonical(dir.path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is_not_found()) << missing.error().text();
}

// A missing name, a missing parent, or a file used as a folder all give kMissing as a successful
// answer, not an error.
TEST(FileWin, KindTellsMissingNamesFromFailuresToLook) {
  TempDir dir;
  dir.write("game\\sbox.exe", "MZ");
  struct Case {
    Path path;
    FileKind kind;
  } const cases[] = {
      {dir.path("game\\sbox.exe"), FileKind::kFile},
      {dir.path("GAME"), FileKind::kDirectory},
      {dir.path("missing"), FileKind::kMissing},
      {dir.path("missing\\sbox.exe"), FileKind::kMissing},
      {dir.path("game\\sbox.exe\\below"), FileKind::kMissing},
  };
  for (const auto& c : cases) {
    const auto kind = files().kind(c.path);
    ASSERT_TRUE(kind.has_value()) << c.path.lossy_text() << ": " << kind.error().text();
    EXPECT_EQ(*kind, c.kind) << c.path.lossy_text();
  }
  // Longer than any path of the system may be (32,767 characters).
  std::string deep = dir.path().native();
  for (int i = 0; i < 400; ++i)
    deep += "\\" + std::string(100, 'n');
  const auto too_long = files().kind(Path::from_text(deep));
  if (too_long.has_value())
    GTEST_SKIP() << "this system looks up a path of 40,000 characters (Wine does)";
  EXPECT_TRUE(too_long.error().is_name_too_long()) << too_long.error().text();
}

// The file starts with "left over", which is 9 bytes. After truncating, 24 bytes are written.
// Seeking to 8 then reads the last 16 bytes, "through the lock".
TEST(FileWin, LockedFileReadsWritesCutsAndRemovesThroughOneHandle) {
  TempDir dir;
  dir.write("bundle.zip", "left over");
  auto file = files().open_locked(dir.path("bundle.zip"));
  ASSERT_TRUE(file.has_value()) << file.error().cause.text();
  LockedFile& locked = **file;
  EXPECT_EQ(locked.size().value(), 9u);  // not truncated by opening
  ASSERT_TRUE(locked.truncate().has_value());
  ASSERT_TRUE(locked.write_all("written through the lock").has_value());
  ASSERT_TRUE(locked.seek(8).has_value());
  char buffer[64];
  EXPECT_EQ(std::string(buffer, locked.read(buffer).value()), "through the lock");
  // The name is free at once, for the next opener; the bytes are still read through the handle,
  // and go with it.
  ASSERT_TRUE(locked.remove().has_value());
  EXPECT_FALSE(dir.exists("bundle.zip"));
  ASSERT_TRUE(locked.seek(0).has_value());
  EXPECT_EQ(std::string(buffer, locked.read(buffer).value()), "written through the lock");
  // Dropping the handle releases the last reference to the removed file, so the folder ends up
  // empty.
  file->reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.fs()));
}

// What has the name of a new file or of a locked file: a link, or a second name of another
// file. Each kind runs where this system lets the test make it.
class NameTakenWin : public ::testing::TestWithParam<testing::LinkKind> {
 protected:
  // name.bin is made as a symbolic or hard link to outside.txt. make_link returns a reason when it
  // cannot make the link, and in that case the test is skipped.
  void SetUp() override {
    dir_.write("outside.txt", "outside");
    if (auto refused =
            testing::make_link(GetParam(), dir_.fs() / "outside.txt", dir_.fs() / "name.bin")) {
      GTEST_SKIP() << "the link cannot be made here: " << *refused;
    }
  }

  // The name now holds a file of its own, with no other name, whose contents are `contents`.
  void expect_own_file(std::string_view contents) {
    const std::wstring name = to_wide(dir_.path("name.bin").native());
    EXPECT_FALSE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    // Access 0 opens the file only to query information. Sharing all modes avoids conflicts with
    // any other open handle.
    ScopedHandle file(CreateFileW(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(file.get(), &info));
    // A link count of 1 shows that the name no longer shares its file with outside.txt.
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(dir_.read("name.bin"), contents);
    EXPECT_EQ(dir_.read("outside.txt"), "outside");
  }

  TempDir dir_;
};

// create_new must refuse the name that is taken. replace_with_new must then put a separate file in
// its place, leaving outside.txt unchanged.
TEST_P(NameTakenWin, NewFileIsMadeInItsPlace) {
  auto refused = files().create_new(dir_.path("name.bin"));
  ASSERT_FALSE(refused.has_value());
  auto file = files().replace_with_new(dir_.path("name.bin"));
  ASSERT_TRUE(file.has_value()) << file.error().text();
  ASSERT_TRUE((*file)->write_all("new").has_value());
  ASSERT_TRUE((*file)->close().has_value());
  expect_own_file("new");
}

// The locked file starts empty, with no bytes from outside.txt. It is closed at the end of the
// scope before the checks run.
TEST_P(NameTakenWin, LockedFileIsMadeInItsPlace) {
  {
    auto file = files().open_locked(dir_.path("name.bin"));
    ASSERT_TRUE(file.has_value()) << file.error().cause.text();
    EXPECT_EQ((*file)->size().value(), 0u);
    ASSERT_TRUE((*file)->write_all("mine").has_value());
  }
  expect_own_file("mine");
}

INSTANTIATE_TEST_SUITE_P(Links, NameTakenWin,
                         ::testing::Values(testing::LinkKind::kSymbolic, testing::LinkKind::kHard),
                         [](const ::testing::TestParamInfo<testing::LinkKind>& kind) {
                           // The generator names each instance after its link kind, giving
                           // readable test names.
                           return kind.param == testing::LinkKind::kHard ? "HardLink"
                                                                         : "SymbolicLink";
                         });

// A folder in the way is reported at the replace step as access denied (5), and nothing inside it
// is removed.
TEST(FileWin, LockedFileRefusesToReplaceAFolder) {
  TempDir dir;
  dir.write("bundle.zip\\inner.txt", "x");
  const auto opened = files().open_locked(dir.path("bundle.zip"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().step, LockedFileError::Step::kReplace);
  expect_os_error_text(opened.error().cause, ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.read("bundle.zip\\inner.txt"), "x");
}

// Runs the child program with the arguments; the test waits for the files it makes.
void start_child(const std::vector<std::string>& args) {
  // A fatal failure here returns only from this helper, not from the calling test.
  ASSERT_TRUE(system_processes().start(testing::test_child_program(), args).has_value());
}

TEST(FileWin, LockedFileWaitsForTheHolderAndTakesTheFileTheNameLeadsToThen) {
  TempDir dir;
  const Path path = dir.path("bundle.zip");
  // The child locks bundle.zip and writes "ready". After "go" it deletes the name while still
  // holding the lock, as the comment below describes.
  start_child({"lock-file", path.native(), dir.path("ready").native(), dir.path("go").native()});
  ASSERT_TRUE(testing::wait_for_file(dir.path("ready")));
  std::optional<Expected<std::unique_ptr<LockedFile>, LockedFileError>> waiter;
  std::thread opening([&] { waiter = files().open_locked(path); });
  // "go" is written right after the opener thread starts. Nothing here checks that the thread is
  // already blocked, so this test covers both orders.
  dir.write("go", "");
  opening.join();
  ASSERT_TRUE(waiter.has_value() && waiter->has_value()) << waiter->error().cause.text();
  // Not the child's file, deleted under its lock, but a new one that the name leads to.
  EXPECT_EQ((**waiter)->size().value(), 0u);
  ASSERT_TRUE((**waiter)->write_all("mine").has_value());
  EXPECT_EQ(files().read_whole_file(path).value_or(""), "mine");
}

// A second lock of the same folder, spelled "FOLDER\\..", yields a null lock rather than an error.
// A different folder can still be locked.
TEST(FileWin, FolderLockKeepsOutEveryOtherHoldAndIsDroppedWithItsProcess) {
  TempDir dir;
  dir.write("folder\\inner.txt", "x");
  auto first = files().try_lock_folder(dir.path());
  ASSERT_TRUE(first.has_value() && *first) << (first ? "held" : first.error().text());
  // Even within one process and one thread, through another spelling of the same folder.
  auto second = files().try_lock_folder(dir.path("FOLDER\\.."));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, nullptr);
  auto other_folder = files().try_lock_folder(dir.path("folder"));
  ASSERT_TRUE(other_folder.has_value() && *other_folder);
  first->reset();

  // Another process holds it, then ends without releasing it.
  start_child(
      {"lock-folder", dir.path().native(), dir.path("ready").native(), dir.path("stop").native()});
  ASSERT_TRUE(testing::wait_for_file(dir.path("ready")));
  auto refused = files().try_lock_folder(dir.path());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, nullptr);
  dir.write("stop", "");
  std::unique_ptr<FolderLock> taken;
  // The loop makes up to 200 tries 50 ms apart, about 10 seconds in all, for the system to drop
  // the ended process's hold. The first non-null lock ends the loop.
  for (int i = 0; i < 200 && !taken; ++i) {
    auto attempt = files().try_lock_folder(dir.path());
    ASSERT_TRUE(attempt.has_value()) << attempt.error().text();
    taken = *std::move(attempt);
    if (!taken)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(taken, nullptr) << "the hold of a process that ended was not dropped";
}

// The temporary folder is non-empty, exists as a folder, and is the same on a second call.
TEST(FileWin, TempDirectoryIsAnExistingFolder) {
  const Path temp = files().temp_directory();
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(files().is_directory(temp)) << temp.lossy_text();
  EXPECT_EQ(files().temp_directory(), temp);
}

}  // namespace
}  // namespace tulvo::platform
