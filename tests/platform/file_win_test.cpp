#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file.h"
#include "platform/wide_win.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

const FileSystem& files() {
  return system_file_system();
}

using testing::TempDir;

void set_read_only(const Path& path) {
  ASSERT_TRUE(SetFileAttributesW(to_wide(path.native()).c_str(), FILE_ATTRIBUTE_READONLY));
}

std::string expect_os_error_text(const OsError& error, int code) {
  EXPECT_EQ(error.code(), code);
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  EXPECT_TRUE(error.text().ends_with(suffix)) << error.text();
  EXPECT_GT(error.text().size(), suffix.size()) << "no description: " << error.text();
  EXPECT_EQ(error.text().find_first_of("\r\n"), std::string::npos) << error.text();
  return error.text();
}

TEST(OsErrorWin, SystemDescriptionThenCode) {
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
  const std::string data = std::string("a\0b\r\n", 5) + std::string(200000, 'x');
  {
    auto file = files().create_or_truncate(path);
    ASSERT_TRUE(file.has_value()) << file.error().text();
    ASSERT_TRUE((*file)->write_all(data).has_value());
    ASSERT_TRUE((*file)->flush_to_disk().has_value());
    ASSERT_TRUE((*file)->close().has_value());
  }
  EXPECT_EQ(files().read_whole_file(path).value(), data);  // binary: no line-end translation
  {
    auto file = files().create_or_truncate(path);  // truncates
    ASSERT_TRUE(file.has_value());
  }
  EXPECT_EQ(files().read_whole_file(path).value(), "");

  auto input = files().open_for_reading(dir.path("missing"));
  ASSERT_FALSE(input.has_value());
  expect_os_error_text(input.error(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(files().read_whole_file(dir.path()).has_value());  // a folder
}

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
  EXPECT_TRUE(refused.error().text().ends_with(")")) << refused.error().text();
  EXPECT_TRUE(files().is_directory(dir.path("folder")));
  EXPECT_EQ(dir.read("again.tirnel-tmp"), "kept");
}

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
  expect_os_error_text(folder.error(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(files().is_directory(dir.path("folder")));
}

// Symbolic links, where the system lets this user make them (Windows asks for developer mode
// or an administrator).
class FileLinksWin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("game\\sbox.exe", "MZ");
    if (!link("file-link", "game\\sbox.exe", 0))
      GTEST_SKIP() << "symbolic links cannot be made here (error " << GetLastError() << ")";
    ASSERT_TRUE(link("dangling-link", "missing.exe", 0));
    ASSERT_TRUE(link("folder-link", "game", SYMBOLIC_LINK_FLAG_DIRECTORY));
  }

  // True when the link is there afterwards (some emulations report success and make none).
  bool link(std::string_view name, std::string_view target, DWORD flags) {
    const std::wstring link_name = to_wide(dir_.path(name).native());
    if (!CreateSymbolicLinkW(link_name.c_str(), to_wide(dir_.path(target).native()).c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(link_name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

  TempDir dir_;
};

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

TEST_F(FileLinksWin, CanonicalFormResolvesTheLink) {
  const auto through_link = files().canonical(dir_.path("folder-link\\sbox.exe"));
  ASSERT_TRUE(through_link.has_value()) << through_link.error().text();
  const auto direct = files().canonical(dir_.path("game\\sbox.exe"));
  ASSERT_TRUE(direct.has_value()) << direct.error().text();
  EXPECT_EQ(through_link->native(), direct->native());
  EXPECT_FALSE(files().canonical(dir_.path("dangling-link")).has_value());
}

TEST_F(FileLinksWin, RemovingALinkRemovesTheLinkItself) {
  set_read_only(dir_.path("game\\sbox.exe"));
  for (const char* name : {"file-link", "dangling-link"}) {
    const auto removed = files().remove_file(dir_.path(name));
    ASSERT_TRUE(removed.has_value()) << name << ": " << removed.error().text();
    EXPECT_FALSE(dir_.exists(name)) << name;
  }
  EXPECT_EQ(dir_.read("game\\sbox.exe"), "MZ");
}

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

TEST(FileWin, TempDirectoryIsAnExistingFolder) {
  const Path temp = files().temp_directory();
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(files().is_directory(temp)) << temp.lossy_text();
  EXPECT_EQ(files().temp_directory(), temp);
}

}  // namespace
}  // namespace tulvo::platform
