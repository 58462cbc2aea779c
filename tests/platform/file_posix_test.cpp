#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "testing/links.h"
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

TEST_F(Files, KindTellsMissingNamesFromFailuresToLook) {
  struct Case {
    std::string path;
    FileKind kind;
  } const cases[] = {
      {dir.path("file.txt").native(), FileKind::kFile},
      {dir.path("link-to-folder").native(), FileKind::kDirectory},
      {dir.path("dangling").native(), FileKind::kMissing},
      {dir.path("missing/below").native(), FileKind::kMissing},
      {dir.path("file.txt/below").native(), FileKind::kMissing},
      {"/dev/null", FileKind::kOther},
  };
  for (const auto& c : cases) {
    const auto kind = files().kind(Path::from_native(c.path));
    ASSERT_TRUE(kind) << c.path << ": " << kind.error().text();
    EXPECT_EQ(*kind, c.kind) << c.path;
  }
  const auto too_long = files().kind(dir.path(std::string(300, 'n')));
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().is_name_too_long()) << too_long.error().text();
  EXPECT_FALSE(files().kind(dir.path(std::string("file.txt\0x", 10))));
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
  // The failure names the level that could not be made.
  const auto blocked = files().create_directories(dir.path("file.txt/sub"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().folder, dir.path("file.txt/sub"));
  EXPECT_EQ(blocked.error().cause.text(), "Not a directory (os error 20)");
  EXPECT_EQ(blocked.error().text(),
            dir.path("file.txt/sub").native() + ": Not a directory (os error 20)");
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

TEST_F(Files, RenameWithoutFlushThenFlushTheFolder) {
  dir.write("new.txt", "new");
  ASSERT_TRUE(files().rename(dir.path("new.txt"), dir.path("file.txt")));
  EXPECT_EQ(dir.read("file.txt"), "new");
  EXPECT_TRUE(files().flush_folder(dir.path()));
  EXPECT_TRUE(files().flush_folder(dir.path("missing")).error().is_not_found());
}

TEST_F(Files, CanonicalResolvesLinksAndDots) {
  const std::string real = fs::canonical(dir.fs() / "folder").string();
  EXPECT_EQ(files().canonical(dir.path("link-to-folder")).value().native(), real);
  EXPECT_EQ(files().canonical(dir.path("folder/../folder/.")).value().native(), real);
  EXPECT_FALSE(files().canonical(dir.path("missing")));
  EXPECT_FALSE(files().canonical(Path()));
}

TEST_F(Files, OutputFileWritesAllBytesAndFlushes) {
  auto file = files().create_new(dir.path("new.bin"));
  ASSERT_TRUE(file);
  const std::string big(3 * 1024 * 1024 + 7, 'z');
  ASSERT_TRUE((*file)->write_all(big));
  (*file)->start_write_back();
  ASSERT_TRUE((*file)->flush_to_disk());
  ASSERT_TRUE((*file)->close());
  EXPECT_EQ(dir.read("new.bin"), big);
}

// How many names the file has, links not followed.
nlink_t names_of(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// create_new makes a new file only; replace_with_new first removes what has the name, so that
// neither ever writes through a link or into a second name of another file.
TEST_F(Files, NewFilesNeverWriteThroughWhatHadTheName) {
  ASSERT_FALSE(
      testing::make_link(testing::LinkKind::kHard, dir.fs() / "file.txt", dir.fs() / "hard-link"));
  struct Case {
    const char* name;
    bool taken;  // whether create_new finds the name taken
  } const cases[] = {
      {"new.txt", false}, {"file.txt", true}, {"link-to-file", true},   {"hard-link", true},
      {"dangling", true}, {"folder", true},   {"link-to-folder", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = files().create_new(dir.path(c.name));
    EXPECT_EQ(!made, c.taken);
    if (c.taken) {
      EXPECT_EQ(made.error().text(), "File exists (os error 17)");
    }
  }
  EXPECT_FALSE(fs::exists(dir.fs() / "missing"));

  for (const char* name : {"link-to-file", "hard-link", "dangling", "new.txt", "link-to-folder"}) {
    SCOPED_TRACE(name);
    auto made = files().replace_with_new(dir.path(name));
    ASSERT_TRUE(made) << made.error().text();
    ASSERT_TRUE((*made)->write_all("new"));
    ASSERT_TRUE((*made)->close());
    EXPECT_FALSE(fs::is_symlink(dir.fs() / name));
    EXPECT_EQ(names_of(dir.fs() / name), 1u);
    EXPECT_EQ(dir.read(name), "new");
  }
  EXPECT_EQ(dir.read("file.txt"), "contents");
  EXPECT_EQ(dir.read("folder/inner.txt"), "x");
  EXPECT_FALSE(fs::exists(dir.fs() / "missing"));

  // A folder is not a name to remove.
  const auto folder = files().replace_with_new(dir.path("folder"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");
  EXPECT_EQ(dir.read("folder/inner.txt"), "x");
}

TEST_F(Files, LockedFileReadsWritesCutsAndRemovesThroughOneHandle) {
  // An existing file is opened as it is, not truncated.
  auto file = files().open_locked(dir.path("file.txt"));
  ASSERT_TRUE(file) << file.error().cause.text();
  LockedFile& locked = **file;
  EXPECT_EQ(locked.size().value(), 8u);
  ASSERT_TRUE(locked.truncate());
  EXPECT_EQ(locked.size().value(), 0u);
  ASSERT_TRUE(locked.write_all("written through the lock"));
  ASSERT_TRUE(locked.seek(8));
  char buffer[64];
  EXPECT_EQ(std::string(buffer, locked.read(buffer).value()), "through the lock");
  EXPECT_EQ(dir.read("file.txt"), "written through the lock");

  // Once removed, the name is gone, and the bytes are still read through the handle.
  ASSERT_TRUE(locked.remove());
  EXPECT_FALSE(fs::exists(dir.fs() / "file.txt"));
  ASSERT_TRUE(locked.seek(0));
  EXPECT_EQ(std::string(buffer, locked.read(buffer).value()), "written through the lock");

  auto made = files().open_locked(dir.path("new.bin"));
  ASSERT_TRUE(made) << made.error().cause.text();
  EXPECT_TRUE(fs::is_regular_file(dir.fs() / "new.bin"));
  EXPECT_EQ((*made)->size().value(), 0u);
}

// In a temporary folder shared with other users, a link or a second name planted under the name
// would let them point the writes at any file of ours: such a name is replaced by a new file.
TEST_F(Files, LockedFileIsNeverAFileThatTheNameMerelyLeadsTo) {
  ASSERT_FALSE(
      testing::make_link(testing::LinkKind::kHard, dir.fs() / "file.txt", dir.fs() / "hard-link"));
  for (const char* name : {"link-to-file", "hard-link", "dangling", "link-to-folder"}) {
    SCOPED_TRACE(name);
    auto opened = files().open_locked(dir.path(name));
    ASSERT_TRUE(opened) << opened.error().cause.text();
    EXPECT_EQ((*opened)->size().value(), 0u);
    ASSERT_TRUE((*opened)->write_all("mine"));
    EXPECT_FALSE(fs::is_symlink(dir.fs() / name));
    EXPECT_EQ(names_of(dir.fs() / name), 1u);
    EXPECT_EQ(dir.read(name), "mine");
  }
  EXPECT_EQ(dir.read("file.txt"), "contents");
  EXPECT_EQ(dir.read("folder/inner.txt"), "x");
  EXPECT_FALSE(fs::exists(dir.fs() / "missing"));

  // A folder in its place is not removed; a missing folder above it is no name to replace.
  const auto folder = files().open_locked(dir.path("folder"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().step, LockedFileError::Step::kReplace);
  EXPECT_EQ(folder.error().cause.text(), "Is a directory (os error 21)");
  EXPECT_EQ(dir.read("folder/inner.txt"), "x");
  const auto missing = files().open_locked(dir.path("missing/bundle.zip"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, LockedFileError::Step::kOpen);
  EXPECT_EQ(missing.error().cause.text(), "No such file or directory (os error 2)");
}

// What open_locked gives to a process of user `uid`: "opened" and the file's contents after it
// wrote "mine", or the step and the text of its failure. Run in a child process that takes that
// user's identity.
std::string open_locked_as(uid_t uid, const Path& path) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0)
    return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    std::string outcome;
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
      outcome = "cannot become the user";
    } else if (auto opened = files().open_locked(path); !opened) {
      outcome = (opened.error().step == LockedFileError::Step::kReplace ? "replace: " : "open: ") +
                opened.error().cause.text();
    } else {
      outcome = (*opened)->write_all("mine") ? "opened" : "not written";
    }
    (void)!::write(pipe_ends[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string outcome;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    outcome.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

// Another user's file, link or second name in a temporary folder shared by all: removed and
// replaced where this user may remove it, and refused, untouched, where the folder's sticky bit
// keeps it (as in /tmp).
TEST_F(Files, LockedFileInAFolderSharedWithOtherUsers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only an administrator can act as two other users";
  constexpr uid_t kUser = 65534;
  constexpr uid_t kOther = 65533;
  const auto folder_with = [&](const char* folder, fs::perms sticky, const char* planted) {
    fs::create_directories(dir.fs() / folder);
    fs::permissions(dir.fs() / folder, fs::perms::all | sticky);
    dir.write("theirs.txt", "theirs");
    dir.write("users.txt", "the user's");
    if (::chown((dir.fs() / "theirs.txt").c_str(), kOther, kOther) != 0 ||
        ::chown((dir.fs() / "users.txt").c_str(), kUser, kUser) != 0)
      ADD_FAILURE() << "chown";
    const fs::path name = dir.fs() / folder / "bundle.zip";
    if (std::string_view(planted) == "their file") {
      fs::copy_file(dir.fs() / "theirs.txt", name);
      (void)!::chown(name.c_str(), kOther, kOther);
      fs::permissions(name, fs::perms::all);
    } else if (std::string_view(planted) == "their link") {
      fs::create_symlink(dir.fs() / "users.txt", name);
      (void)!::lchown(name.c_str(), kOther, kOther);
    } else {
      fs::create_hard_link(dir.fs() / "users.txt", name);
    }
    return Path::from_native(name.string());
  };
  struct Case {
    const char* folder;
    fs::perms sticky;
    const char* planted;
    std::string outcome;
  } const cases[] = {
      {"sticky-1", fs::perms::sticky_bit, "their file",
       "replace: Operation not permitted (os error 1)"},
      {"sticky-2", fs::perms::sticky_bit, "their link",
       "replace: Operation not permitted (os error 1)"},
      // The user's own file, under a second name that another user made: the user may remove
      // that name.
      {"sticky-3", fs::perms::sticky_bit, "a second name of the user's file", "opened"},
      {"open-1", fs::perms::none, "their file", "opened"},
      {"open-2", fs::perms::none, "their link", "opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + ", " + c.planted);
    const Path name = folder_with(c.folder, c.sticky, c.planted);
    EXPECT_EQ(open_locked_as(kUser, name), c.outcome);
    EXPECT_EQ(dir.read("theirs.txt"), "theirs");
    EXPECT_EQ(dir.read("users.txt"), "the user's");
    if (c.outcome == "opened") {
      struct stat st;
      ASSERT_EQ(::lstat(name.native().c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, kUser);
      EXPECT_EQ(files().read_whole_file(name).value_or(""), "mine");
    }
  }
}

// A child process of the test that takes something, says so, and keeps it until it is told to
// go on or is killed.
class Child {
 public:
  // `take` runs in the child and gives what the child holds, or nothing when taking failed;
  // `then` runs in the child when it is told to go on.
  Child(
      std::function<std::shared_ptr<void>()> take, std::function<void()> then = [] {}) {
    int ready[2];
    int go_on[2];
    if (::pipe(ready) != 0 || ::pipe(go_on) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go_on[1]);
      std::shared_ptr<void> held = take();
      const char taken = held ? '1' : '0';
      (void)!::write(ready[1], &taken, 1);
      char byte;
      (void)!::read(go_on[0], &byte, 1);
      then();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go_on[0]);
    go_on_ = go_on[1];
    char taken = '0';
    took_ = ::read(ready[0], &taken, 1) == 1 && taken == '1';
    ::close(ready[0]);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  bool took() const { return took_; }
  // Tells the child to go on and waits for it to end.
  void go_on() {
    const char byte = 'x';
    (void)!::write(go_on_, &byte, 1);
    wait();
  }
  // Ends the child without letting it release anything itself.
  void kill() {
    ::kill(pid_, SIGKILL);
    wait();
  }

 private:
  void wait() {
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ::close(go_on_);
  }

  pid_t pid_ = -1;
  int go_on_ = -1;
  bool took_ = false;
};

// The inode number of a path, as /proc/locks shows it.
std::string inode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? std::to_string(st.st_ino) : "?";
}

// Whether some process waits for a lock of the file with that inode number (a "->" line of
// /proc/locks), waiting for one to appear at most ten seconds.
bool someone_waits_for(const std::string& inode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("->") != std::string::npos && line.find(":" + inode + " ") != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(Files, LockedFileWaitsForTheHolderAndTakesTheFileTheNameLeadsToThen) {
  const Path path = dir.path("bundle.zip");
  Child holder(
      [&]() -> std::shared_ptr<void> {
        auto file = files().open_locked(path);
        if (!file || !(*file)->write_all("the holder's"))
          return nullptr;
        return std::shared_ptr<LockedFile>(std::move(*file));
      },
      // The holder deletes the name while it still holds the lock, as an installation does.
      [&] { (void)files().remove_file(path); });
  ASSERT_TRUE(holder.took());
  const std::string old_inode = inode_of(dir.fs() / "bundle.zip");

  std::optional<Expected<std::unique_ptr<LockedFile>, LockedFileError>> waiter;
  std::thread opening([&] { waiter = files().open_locked(path); });
  // It waits on the holder's file, which it opened before the name went.
  EXPECT_TRUE(someone_waits_for(old_inode));
  holder.go_on();
  opening.join();
  ASSERT_TRUE(waiter.has_value() && *waiter) << waiter->error().cause.text();
  // Not the deleted file, which still held the holder's bytes, but a new one that the name
  // leads to.
  EXPECT_EQ((**waiter)->size().value(), 0u);
  ASSERT_TRUE((**waiter)->write_all("mine"));
  EXPECT_EQ(dir.read("bundle.zip"), "mine");
}

TEST_F(Files, FolderLockKeepsOutEveryOtherHoldAndLeavesNothingBehind) {
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.fs()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  auto first = files().try_lock_folder(dir.path());
  ASSERT_TRUE(first && *first) << (first ? "held" : first.error().text());
  // Even within one process, through another path to the same folder.
  auto second = files().try_lock_folder(dir.path("folder/.."));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, nullptr);
  auto other_folder = files().try_lock_folder(dir.path("folder"));
  ASSERT_TRUE(other_folder && *other_folder);
  EXPECT_EQ(listing(), before);

  first->reset();
  auto again = files().try_lock_folder(dir.path());
  ASSERT_TRUE(again && *again);
  again->reset();

  EXPECT_TRUE(files().try_lock_folder(dir.path("missing")).error().is_not_found());
}

TEST_F(Files, FolderLockOfAProcessThatDiesIsReleased) {
  Child holder([&]() -> std::shared_ptr<void> {
    auto lock = files().try_lock_folder(dir.path());
    if (!lock || !*lock)
      return nullptr;
    return std::shared_ptr<FolderLock>(std::move(*lock));
  });
  ASSERT_TRUE(holder.took());
  auto refused = files().try_lock_folder(dir.path());
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, nullptr);
  holder.kill();
  auto taken = files().try_lock_folder(dir.path());
  ASSERT_TRUE(taken && *taken);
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
