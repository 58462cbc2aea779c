#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/file.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

const FileSystem& files() {
  return system_file_system();
}

namespace fs = std::filesystem;
using testing::TempDir;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("file.txt", "contents");
    dir.write("folder/inner.txt", "x");
    fs::create_symlink(dir.fs() / "file.txt", dir.fs() / "link-to-file");
    fs::create_symlink(dir.fs() / "folder", dir.fs() / "link-to-folder");
    fs::create_symlink(dir.fs() / "missing", dir.fs() / "dangling");
  }
  TempDir dir;
};

TEST_F(Files, KindTestsFollowLinksAndNeverFail) {
  struct Case {
    std::string name;
    bool regular, directory;
  } const cases[] = {
      {"file.txt", true, false},        {"folder", false, true},
      {"link-to-file", true, false},    {"link-to-folder", false, true},
      {"dangling", false, false},       {"missing", false, false},
      {"file.txt/below", false, false}, {std::string("file.txt\0x", 10), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files().is_regular_file(dir.path(c.name)), c.regular) << c.name;
    EXPECT_EQ(files().is_directory(dir.path(c.name)), c.directory) << c.name;
  }
}

TEST_F(Files, ReadWholeFileReportsTheSystemError) {
  EXPECT_EQ(files().read_whole_file(dir.path("file.txt")).value(), "contents");
  EXPECT_EQ(files().read_whole_file(dir.path("missing")).error().text(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(files().read_whole_file(dir.path("folder")).error().text(),
            "Is a directory (os error 21)");
  EXPECT_FALSE(files().read_whole_file(Path::from_native(dir.path("file.txt").native() + '\0')));
}

TEST_F(Files, CreateDirectoriesMakesEveryMissingLevel) {
  ASSERT_TRUE(files().create_directories(dir.path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.fs() / "a" / "b" / "c"));
  EXPECT_TRUE(files().create_directories(dir.path("a/b/c")));  // existing is success
  EXPECT_TRUE(files().create_directories(Path()));
  const auto blocked = files().create_directories(dir.path("file.txt/sub"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text(), "Not a directory (os error 20)");
}

TEST_F(Files, RemoveFileDeletesReadOnlyFilesAndLinksThemselves) {
  fs::permissions(dir.fs() / "file.txt", fs::perms::owner_read);
  ASSERT_TRUE(files().remove_file(dir.path("link-to-file")));
  EXPECT_TRUE(fs::exists(dir.fs() / "file.txt"));
  ASSERT_TRUE(files().remove_file(dir.path("file.txt")));
  EXPECT_FALSE(fs::exists(dir.fs() / "file.txt"));
  EXPECT_TRUE(files().remove_file(dir.path("missing")).error().is_not_found());
}

TEST_F(Files, RenameReplacesTheTargetInOneStep) {
  dir.write("new.txt", "new");
  ASSERT_TRUE(files().rename_replacing(dir.path("new.txt"), dir.path("file.txt")));
  EXPECT_EQ(dir.read("file.txt"), "new");
  EXPECT_FALSE(fs::exists(dir.fs() / "new.txt"));
  dir.write("new.txt", "again");
  EXPECT_FALSE(files().rename_replacing(dir.path("new.txt"), dir.path("folder")));
  EXPECT_EQ(dir.read("new.txt"), "again");
}

TEST_F(Files, CanonicalResolvesLinksAndDots) {
  const std::string real = fs::canonical(dir.fs() / "folder").string();
  EXPECT_EQ(files().canonical(dir.path("link-to-folder")).value().native(), real);
  EXPECT_EQ(files().canonical(dir.path("folder/../folder/.")).value().native(), real);
  EXPECT_FALSE(files().canonical(dir.path("missing")));
  EXPECT_FALSE(files().canonical(Path()));
}

TEST_F(Files, OutputFileWritesAllBytesAndFlushes) {
  auto file = files().create_or_truncate(dir.path("file.txt"));
  ASSERT_TRUE(file);
  const std::string big(3 * 1024 * 1024 + 7, 'z');
  ASSERT_TRUE((*file)->write_all(big));
  ASSERT_TRUE((*file)->flush_to_disk());
  ASSERT_TRUE((*file)->close());
  EXPECT_EQ(dir.read("file.txt"), big);
}

TEST(TempDirectory, FollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  const std::string restore = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(files().temp_directory().native(), "/var/tmp/x");
  unsetenv("TMPDIR");
  EXPECT_EQ(files().temp_directory().native(), "/tmp");
  if (saved)
    setenv("TMPDIR", restore.c_str(), 1);
}

}  // namespace
}  // namespace tulvo::platform
