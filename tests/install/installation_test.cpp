/*
 * Checks reading of the state file, verification of an installation and its removal against a real
 * temporary game folder. The fixture creates a game folder with its sbox.exe and writes the state
 * file by hand in the installation's own layout, so these tests fix that layout independently of
 * the serializer. Every call to the code under test goes through a FaultyFileSystem. A test can
 * use it to hold the folder, to make a chosen open or removal fail and later heal, and to read
 * back the log of operations in the order they ran. After each removal the test checks the result
 * by listing the whole game folder.
 */
#include "install/installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "install/digest.h"
#include "install/state_file.h"
#include "platform/path.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using tulvo::testing::FaultyFileSystem;
using tulvo::testing::FileOperation;

// Only the 26 ASCII lowercase letters change. A digest text "af3" becomes "AF3", while digits and
// all other bytes pass through unchanged.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only a quote and a backslash get a backslash put in front of them. A record path written as
// sub\c.txt therefore becomes the JSON text "sub\\c.txt", which reads back as one backslash.
// Control characters are copied as they are.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// The state file's text, written by hand in the layout the installation writes.
std::string state_json(std::string_view bundle_sha256,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  // The layout uses two-space indentation, and each record is an object with "path" before
  // "sha256". This is the same text that SerializesTheStateFileLayout in the records test expects
  // from the serializer.
  std::string text = "{\n  \"bundleSha256\": " + json_string(bundle_sha256) + ",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A comma goes before every record except the first, so the list never has a trailing comma.
    text += i == 0 ? "\n" : ",\n";
    text += "    {\n      \"path\": " + json_string(files[i].first) +
            ",\n      \"sha256\": " + json_string(files[i].second) + "\n    }";
  }
  // An empty list closes on the same line as its bracket, giving "files": [], the form the
  // serializer writes for no files.
  text += files.empty() ? "]\n}" : "\n  ]\n}";
  return text;
}

// This is not hex text. Verification returns the stored bundle digest as it was stored, so this
// value shows that the digest is handed back verbatim and is not recomputed or reformatted.
constexpr char kBundleDigest[] = "ABCDEF-as-the-manifest-wrote-it";

// A game folder "game" (with its sbox.exe) inside a temporary folder.
class InstallationTest : public ::testing::Test {
 protected:
  // Every tree expectation below still lists sbox.exe, which shows that removal leaves it in
  // place.
  InstallationTest() { dir_.write("game/sbox.exe", "exe"); }

  platform::Path game() const { return dir_.path("game"); }
  // The suffix is appended to the folder's native text as raw text, so passing "/" gives
  // ".../game/". This lets tests check how error paths are joined when the folder is given with a
  // trailing separator.
  game::GameDirectory game_directory(std::string_view suffix = "") const {
    auto checked = game::check_game_directory(files_, game().native() + std::string(suffix));
    EXPECT_TRUE(checked) << checked.error().text;
    return *std::move(checked);
  }

  // Writes a file of the game folder and gives its record with its true digest.
  std::pair<std::string, std::string> installed(const std::string& path,
                                                const std::string& contents) {
    // The digest comes from the contents written here. Overwriting the file later, as some tests
    // do, leaves the returned record stale on purpose.
    dir_.write("game/" + path, contents);
    return {path, sha256_hex(contents)};
  }
  void write_state(const std::vector<std::pair<std::string, std::string>>& files,
                   std::string_view bundle = kBundleDigest) {
    // The state file always goes in the root of the game folder.
    dir_.write("game/.tirnel-tulvo.json", state_json(bundle, files));
  }

  // Folders appear as entries of their own, with relative paths in "/" form. A nested file
  // therefore adds "sub", "sub/deep" and "sub/deep/c.txt", which is how the tests can see that
  // folders remain after removal.
  std::vector<std::string> game_tree() const {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(dir_.fs() / "game")) {
      names.push_back(fs::relative(item.path(), dir_.fs() / "game").generic_string());
    }
    return names;
  }

  testing::TempDir dir_;
  // The real file system, into which a test may inject failures.
  FaultyFileSystem files_;
};

// This guards the hand-written layout. If it fails, failures in the other tests point at the
// fixture rather than at the installation. The "x" digest is never compared with any contents,
// because loading only parses.
TEST_F(InstallationTest, HandWrittenStateFilesAreRead) {
  write_state({{"a.txt", "x"}});
  const auto state = load_install_state(files_, game());
  ASSERT_TRUE(state) << "the state file fixture is not a valid state";
  EXPECT_EQ(state->bundleSha256, kBundleDigest);
  EXPECT_EQ(state->files, (std::vector<InstalledFile>{{"a.txt", "x"}}));
}

TEST_F(InstallationTest, VerificationGivesTheStoredBundleDigestWhenEveryFileMatches) {
  const auto a = installed("a.txt", "alpha");
  const auto b = installed("sub/deeper/b.bin", std::string(70'000, '\x01'));
  // The stored digest is turned to uppercase, so the match shows that digest comparison ignores
  // hex letter case.
  auto upper = installed("upper.txt", "upper");
  for (char& c : upper.second)
    c = ascii_upper(c);
  auto backslashed = installed("sub/c.txt", "c");
  // The record names sub/c.txt with a backslash, so a backslash must work as a separator. Record a
  // also appears twice in the state.
  backslashed.first = "sub\\c.txt";
  write_state({a, b, upper, backslashed, a});
  EXPECT_EQ(verify_installation(files_, game()), kBundleDigest);

  // No files recorded: nothing is read, and the digest is given as stored.
  write_state({}, "whatever was stored");
  EXPECT_EQ(verify_installation(files_, game()), "whatever was stored");
}

// Each bad record sits between two good ones, so the result depends only on the bad record.
TEST_F(InstallationTest, VerificationGivesNothingForAnyBadFile) {
  const auto good = installed("good.txt", "good");
  auto changed = installed("changed.txt", "original");
  // The file is overwritten after its record was taken, so its stored digest no longer matches.
  dir_.write("game/changed.txt", "changed");
  // A folder carries a file's name, and reading it as a file must fail.
  fs::create_directories(dir_.fs() / "game" / "folder.txt");
  // The missing-file, folder and path cases use a well-formed digest, so only the path decides
  // their outcome.
  const std::string digest = good.second;

  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"missing file", {"missing.txt", digest}},
      {"folder in its place", {"folder.txt", digest}},
      {"changed contents", changed},
      {"63 digits", {"good.txt", digest.substr(0, 63)}},
      {"digest with a space", {"good.txt", digest + " "}},
      {"digest with a leading space", {"good.txt", " " + digest}},
      {"refused path", {"../game/good.txt", digest}},
      {"absolute path", {"/good.txt", digest}},
  };
  // The space cases show the digest is compared exactly, with no trimming. The "../game/good.txt"
  // case reaches an existing file through the parent folder and is still refused.
  for (const auto& [label, bad] : cases) {
    SCOPED_TRACE(label);
    write_state({good, bad, good});
    EXPECT_EQ(verify_installation(files_, game()), std::nullopt);
  }

  fs::remove(dir_.fs() / "game" / ".tirnel-tulvo.json");
  EXPECT_EQ(verify_installation(files_, game()), std::nullopt);
  // This state has a bundle digest but no "files" field, so it is not a valid state.
  dir_.write("game/.tirnel-tulvo.json", "{\"bundleSha256\": \"x\"}");
  EXPECT_EQ(verify_installation(files_, game()), std::nullopt);
  // A folder that was never tested, or does not exist.
  EXPECT_EQ(verify_installation(files_, dir_.path("nowhere")), std::nullopt);
}

TEST_F(InstallationTest, RemovalDeletesEveryRecordedFileThenTheStateFile) {
  dir_.write("game/mine.txt", "not installed");
  const auto a = installed("a.txt", "a");
  const auto b = installed("sub/b.txt", "b");
  auto changed = installed("sub/changed.txt", "original");
  dir_.write("game/sub/changed.txt", "changed since");
  auto backslashed = installed("sub/deep/c.txt", "c");
  backslashed.first = "sub\\deep\\c.txt";
  fs::create_directories(dir_.fs() / "game" / "folder.txt");
  // The state names a missing file, a file changed since installation, a folder, a path with
  // backslashes and a duplicate. Removal deletes by path without checking digests, and none of
  // these records makes it fail.
  write_state({a, b, {"missing.txt", "0"}, changed, backslashed, {"folder.txt", "0"}, a});

  ASSERT_TRUE(remove_installation(files_, game_directory()));
  // Folders stay, even empty ones; so does everything the state does not name.
  EXPECT_THAT(game_tree(),
              UnorderedElementsAreArray({"sbox.exe", "mine.txt", "sub", "sub/deep", "folder.txt"}));

  // The first removal deleted the state file, so the second finds no installation.
  auto again = remove_installation(files_, game_directory());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "Tulvo не установлен");
}

// Not while an installation, or another removal, works in the same folder.
TEST_F(InstallationTest, RemovalIsRefusedWhileTheFolderIsHeld) {
  const auto a = installed("a.txt", "a");
  write_state({a});
  // Holding the game folder makes removal refuse at once. The tree shows that nothing was deleted,
  // the state file included.
  files_.hold(game_directory().path());
  auto removed = remove_installation(files_, game_directory());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "В этой папке уже идёт установка или удаление Tulvo");
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe", "a.txt", ".tirnel-tulvo.json"}));
}

TEST_F(InstallationTest, RemovalWithNoFilesRecordedDeletesOnlyTheStateFile) {
  // With an empty list, the state file is the only thing removal deletes.
  write_state({});
  ASSERT_TRUE(remove_installation(files_, game_directory()));
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe"}));
}

TEST_F(InstallationTest, RemovalWithoutAValidStateDeletesNothing) {
  const auto a = installed("a.txt", "a");
  // The cases are: no state file at all, text that is not JSON, a state without bundleSha256, and
  // a valid state followed by extra text. Each is reported like a folder with nothing installed.
  for (const std::string& state :
       {std::string(), std::string("not json"), std::string("{\"files\": []}"),
        state_json("x", {a}) + " trailing"}) {
    SCOPED_TRACE(state);
    // This clears the previous iteration's state file. For the empty case no file is written at
    // all, so the state is missing rather than empty.
    fs::remove(dir_.fs() / "game" / ".tirnel-tulvo.json");
    if (!state.empty())
      dir_.write("game/.tirnel-tulvo.json", state);
    auto removed = remove_installation(files_, game_directory());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text, "Tulvo не установлен");
    EXPECT_TRUE(dir_.exists("game/a.txt"));
  }
}

TEST_F(InstallationTest, RemovalStopsAtARefusedPath) {
  const auto a = installed("a.txt", "a");
  const auto b = installed("b.txt", "b");
  // The refused record comes between a and b. a is deleted and b is kept, which shows that records
  // are handled in order and removal stops at the first refused path. The state file stays to name
  // what remains.
  write_state({a, {"sub\\..\\..\\x.txt", "0"}, b});
  auto removed = remove_installation(files_, game_directory());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "Недопустимый путь в manifest: sub\\..\\..\\x.txt");
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe", "b.txt", ".tirnel-tulvo.json"}));
}

TEST_F(InstallationTest, RemovalDeletesReadOnlyFiles) {
  const auto a = installed("read-only.txt", "a");
  write_state({a});
  // Both the recorded file and the state file are made read-only for every class of user, and
  // removal must still delete them.
  for (const char* name : {"read-only.txt", ".tirnel-tulvo.json"}) {
    fs::permissions(dir_.fs() / "game" / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  ASSERT_TRUE(remove_installation(files_, game_directory()));
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe"}));
}

TEST_F(InstallationTest, RemovalSucceedsWhenTheStateFileIsGoneMeanwhile) {
  // The state names itself, so the state file is gone by the time its own turn comes.
  const auto a = installed("a.txt", "a");
  write_state({a, {".tirnel-tulvo.json", "0"}});
  ASSERT_TRUE(remove_installation(files_, game_directory()));
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe"}));
}

// A file that the system will not delete, whoever asks: an entry of the process file system,
// reached through a link inside the game folder.
bool link_to_undeletable_file(const fs::path& link) {
  std::error_code error;
  if (!fs::is_regular_file("/proc/self/status", error))
    return false;
  fs::create_directory_symlink("/proc/self", link, error);
  return !error && fs::is_regular_file(link / "status", error);
}

TEST_F(InstallationTest, RemovalReportsAFileItCannotDelete) {
  if (!link_to_undeletable_file(dir_.fs() / "game" / "proc")) {
    GTEST_SKIP() << "no file here that the system refuses to delete";
  }
  const auto a = installed("a.txt", "a");
  const auto b = installed("b.txt", "b");
  write_state({a, {"proc/status", "0"}, b});
  // The path is the folder text as given, a separator unless it ends in one, the record in
  // "/" form.
  for (const std::string_view suffix : {"", "/"}) {
    auto removed = remove_installation(files_, game_directory(suffix));
    ASSERT_FALSE(removed);
    const std::string shown = game().native() + "/proc/status";
    EXPECT_THAT(removed.error().text, ::testing::StartsWith("Не удалось удалить " + shown + ": "));
    EXPECT_THAT(removed.error().text, ::testing::EndsWith(")"));  // the system's error text
    // a comes before the failing record and is gone. b and the state file come after it and
    // remain. In the second pass a is already missing, which removal accepts.
    EXPECT_FALSE(dir_.exists("game/a.txt"));
    EXPECT_TRUE(dir_.exists("game/b.txt"));
    EXPECT_TRUE(dir_.exists("game/.tirnel-tulvo.json"));
  }
}

TEST_F(InstallationTest, RemovalReportsAFileHeldOpen) {
  // Windows refuses to delete a file that is open without its deletion shared; POSIX deletes it.
  const auto a = installed("a.txt", "a");
  auto held = installed("sub/held.txt", "held");
  // The record uses a backslash, yet the expected message shows "sub/held.txt", because messages
  // show records in "/" form.
  held.first = "sub\\held.txt";
  write_state({a, held});
  std::ifstream open_file(dir_.fs() / "game" / "sub" / "held.txt");
  ASSERT_TRUE(open_file.is_open());
  // Here the separator is the platform's own, so the expected path is valid on Windows, where this
  // case runs to the end.
  const std::string separator(1, platform::preferred_separator());
  for (const std::string_view suffix : {std::string_view(), std::string_view(separator)}) {
    auto removed = remove_installation(files_, game_directory(suffix));
    if (removed)
      GTEST_SKIP() << "this system deletes a file that is held open";
    // The folder text as given, a separator unless it ends in one, the record in "/" form.
    EXPECT_THAT(removed.error().text,
                ::testing::StartsWith("Не удалось удалить " + game().native() + separator +
                                      "sub/held.txt: "));
    EXPECT_THAT(removed.error().text, ::testing::EndsWith(")"));  // the system's error text
    EXPECT_FALSE(dir_.exists("game/a.txt"));
    EXPECT_TRUE(dir_.exists("game/sub/held.txt"));
    EXPECT_TRUE(dir_.exists("game/.tirnel-tulvo.json"));
  }
}

TEST_F(InstallationTest, RemovalDeletesALinkNotWhatItPointsTo) {
  const auto a = installed("a.txt", "a");
  dir_.write("elsewhere/target.txt", "target");
  std::error_code error;
  // The link points to a file outside the game folder. Its record digest "0" is never checked,
  // because removal does not read digests.
  fs::create_symlink(dir_.fs() / "elsewhere" / "target.txt", dir_.fs() / "game" / "link.txt",
                     error);
  if (error)
    GTEST_SKIP() << "links cannot be made here: " << error.message();
  write_state({a, {"link.txt", "0"}});
  ASSERT_TRUE(remove_installation(files_, game_directory()));
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe"}));
  // The link is removed without deleting the file it points to, and the target's contents stay
  // unchanged.
  EXPECT_EQ(dir_.read("elsewhere/target.txt"), "target");
}

TEST_F(InstallationTest, RemovalReportsWhatItCannotDelete) {
  const auto a = installed("a/a.txt", "a");
  const auto b = installed("locked/b.txt", "b");
  const auto c = installed("c/c.txt", "c");
  write_state({a, b, c});
  // The failure is injected only for the removal of locked/b.txt. All other operations go to the
  // real file system.
  const platform::OsError denied = platform::OsError::from_code(13);
  files_.fail(FileOperation::kRemove, game().join("locked/b.txt"), denied);
  auto removed = remove_installation(files_, game_directory());
  ASSERT_FALSE(removed);
  // The message is the prefix, the path's lossy text, a colon and the operating system's error
  // text.
  EXPECT_EQ(removed.error().text, "Не удалось удалить " + game().join("locked/b.txt").lossy_text() +
                                      ": " + denied.text());
  // a/a.txt was deleted before the failure. c/c.txt, which comes after it, was kept, along with
  // the state file.
  EXPECT_THAT(game_tree(), UnorderedElementsAreArray({"sbox.exe", "a", "locked", "locked/b.txt",
                                                      "c", "c/c.txt", ".tirnel-tulvo.json"}));

  // Once the files can go, the state file is what cannot.
  files_.heal();
  files_.fail(FileOperation::kRemove, game().join(".tirnel-tulvo.json"), denied);
  removed = remove_installation(files_, game_directory());
  ASSERT_FALSE(removed);
  // For the state file the message names "state" instead of the file's path.
  EXPECT_EQ(removed.error().text, "Не удалось удалить state: " + denied.text());
  // Every recorded file is gone and every folder remains. The state file also remains, because its
  // removal failed.
  EXPECT_THAT(game_tree(),
              UnorderedElementsAreArray({"sbox.exe", "a", "locked", "c", ".tirnel-tulvo.json"}));
}

TEST_F(InstallationTest, AStateFileThatCannotBeReadMeansNothingIsInstalled) {
  const auto a = installed("a.txt", "a");
  write_state({a});
  // An injected failure to open the state file is read as no installation, both when verifying and
  // when removing.
  files_.fail(FileOperation::kOpenForReading, game().join(".tirnel-tulvo.json"),
              platform::OsError::from_code(13));
  EXPECT_EQ(verify_installation(files_, game()), std::nullopt);
  auto removed = remove_installation(files_, game_directory());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "Tulvo не установлен");
  EXPECT_TRUE(dir_.exists("game/a.txt"));
}

TEST_F(InstallationTest, VerificationStopsAtTheFirstFileThatCannotBeRead) {
  const auto a = installed("a.txt", "a");
  const auto b = installed("b.txt", "b");
  const auto c = installed("c.txt", "c");
  write_state({a, b, c});
  files_.fail(FileOperation::kOpenForReading, game().join("b.txt"),
              platform::OsError::other("the disk went away"));
  EXPECT_EQ(verify_installation(files_, game()), std::nullopt);
  std::vector<std::string> opened;
  // The log keeps operations in the order they ran. The expected opens are the state file first,
  // then a.txt, then b.txt, and c.txt is never opened, so verification stops at the first failed
  // read.
  for (const auto& [operation, path] : files_.log()) {
    if (operation == FileOperation::kOpenForReading)
      opened.push_back(path);
  }
  EXPECT_THAT(opened, ElementsAre(game().join(".tirnel-tulvo.json").native(),
                                  game().join("a.txt").native(), game().join("b.txt").native()));
}

}  // namespace
}  // namespace tulvo::install
