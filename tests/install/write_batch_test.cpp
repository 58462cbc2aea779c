#include "install/write_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/atomic_write.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

using ::testing::UnorderedElementsAreArray;
using tulvo::testing::FaultyFileSystem;
using tulvo::testing::FileOperation;
using tulvo::testing::TempDir;

// Small windows, so that a few files already fill several.
constexpr WriteBatch::Options kSmallWindows{
    .window_files = 3, .window_bytes = 1 << 20, .flush_threads = 2};

// The names "f00.dll" to "f{n-1}.dll", in two folders by turn.
std::vector<std::string> names(int count) {
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    result.push_back((i % 2 == 0 ? "even/f" : "odd/f") + std::string(i < 10 ? "0" : "") +
                     std::to_string(i) + ".dll");
  }
  return result;
}

class WriteBatchTest : public ::testing::Test {
 protected:
  WriteBatchTest() {
    std::filesystem::create_directories(dir_.fs() / "even");
    std::filesystem::create_directories(dir_.fs() / "odd");
  }

  // Every file below the folder, as relative "/" paths.
  std::vector<std::string> tree() const {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir_.fs())) {
      if (item.is_regular_file())
        found.push_back(std::filesystem::relative(item.path(), dir_.fs()).generic_string());
    }
    return found;
  }

  TempDir dir_;
};

TEST_F(WriteBatchTest, WritesEveryFileAndFlushesEachBeforeItsRenameAndEachFolderOnceAtTheEnd) {
  FaultyFileSystem files;  // nothing fails: it only keeps the log
  const std::vector<std::string> written = names(11);
  {
    WriteBatch batch(files, dir_.path(), kSmallWindows);
    for (const std::string& name : written)
      ASSERT_TRUE(batch.write(name, "contents of " + name).has_value());
    ASSERT_TRUE(batch.finish().has_value());
  }
  EXPECT_THAT(tree(), UnorderedElementsAreArray(written));
  for (const std::string& name : written)
    EXPECT_EQ(dir_.read(name), "contents of " + name);

  // Each temporary file is flushed before its rename; renames keep the order of the writes;
  // each folder is flushed once, after the last rename into it.
  const auto log = files.log();
  std::vector<std::string> renamed;
  std::size_t last_rename = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].first != FileOperation::kRename)
      continue;
    renamed.push_back(log[i].second);
    last_rename = i;
    const std::string temporary =
        temporary_path_for(platform::Path::from_native(log[i].second)).native();
    const auto flush =
        std::find(log.begin(), log.end(), std::pair{FileOperation::kFlush, temporary});
    EXPECT_LT(flush - log.begin(), static_cast<std::ptrdiff_t>(i)) << temporary;
  }
  std::vector<std::string> expected_renames;
  for (const std::string& name : written)
    expected_renames.push_back(dir_.path(name).native());
  EXPECT_EQ(renamed, expected_renames);
  std::vector<std::string> folders_flushed;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].first == FileOperation::kFlushFolder) {
      EXPECT_GT(i, last_rename);
      folders_flushed.push_back(log[i].second);
    }
  }
  EXPECT_THAT(folders_flushed,
              UnorderedElementsAreArray({dir_.path("even").native(), dir_.path("odd").native()}));
}

// Writes that may be the same file as a waiting one, on some system, complete in order: the
// later contents are the ones left.
TEST_F(WriteBatchTest, WritesOfOneFileOrOneTemporaryFileKeepTheirOrder) {
  WriteBatch batch(platform::system_file_system(), dir_.path(), kSmallWindows);
  ASSERT_TRUE(batch.write("even/twice.dll", "first").has_value());
  ASSERT_TRUE(batch.write("even/twice.dll", "second").has_value());
  // "twice.txt" shares the temporary file "twice.tirnel-tmp".
  ASSERT_TRUE(batch.write("even/twice.txt", "third").has_value());
  ASSERT_TRUE(batch.write("even/Twice.dll. ", "fourth").has_value());
  ASSERT_TRUE(batch.write("odd/\xC3\xA4.dll", "not plain ASCII").has_value());
  ASSERT_TRUE(batch.finish().has_value());
  const auto read = [&](std::string_view name) {
    return platform::system_file_system().read_whole_file(dir_.path(name)).value_or("(missing)");
  };
  // On Windows, "Twice.dll. " is another spelling of "twice.dll".
  const bool one_file = std::filesystem::equivalent(dir_.fs() / "even" / "twice.dll",
                                                    dir_.fs() / "even" / "Twice.dll. ");
  EXPECT_EQ(read("even/twice.dll"), one_file ? "fourth" : "second");
  EXPECT_EQ(read("even/Twice.dll. "), "fourth");
  EXPECT_EQ(read("even/twice.txt"), "third");
  EXPECT_EQ(read("odd/\xC3\xA4.dll"), "not plain ASCII");
  EXPECT_FALSE(dir_.exists("even/twice.tirnel-tmp"));
}

// A failure at the k-th write, whatever step fails: the writes before it are in place, the
// failed one and those after it leave nothing, and the text is the failed step's.
TEST_F(WriteBatchTest, TheFirstFailureInOrderEndsTheBatchAndLeavesNoTemporaryFile) {
  const std::vector<std::string> all = names(10);
  const platform::OsError full = platform::OsError::other("No space left on device (os error 28)");
  const platform::OsError io = platform::OsError::other("Input/output error (os error 5)");
  for (const std::size_t failing : {std::size_t{0}, std::size_t{4}, std::size_t{9}}) {
    const platform::Path target = dir_.path(all[failing]);
    const platform::Path temporary = temporary_path_for(target);
    struct Case {
      FileOperation operation;
      platform::Path path;
      std::string text;
    } const cases[] = {
        {FileOperation::kRemove, temporary,
         "Не удалось записать " + temporary.lossy_text() + ": " + full.text()},
        {FileOperation::kCreate, temporary,
         "Не удалось записать " + temporary.lossy_text() + ": " + full.text()},
        {FileOperation::kWrite, temporary,
         "Не удалось записать " + temporary.lossy_text() + ": " + full.text()},
        {FileOperation::kFlush, temporary,
         "Не удалось сохранить " + temporary.lossy_text() + ": " + full.text()},
        {FileOperation::kRename, target,
         "Не удалось заменить " + target.lossy_text() + ": " + full.text()},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      std::filesystem::remove_all(dir_.fs() / "even");
      std::filesystem::remove_all(dir_.fs() / "odd");
      std::filesystem::create_directories(dir_.fs() / "even");
      std::filesystem::create_directories(dir_.fs() / "odd");
      FaultyFileSystem files;
      files.fail(c.operation, c.path, full);
      // A later write that fails too is never reached, or comes second.
      if (failing + 1 < all.size())
        files.fail(FileOperation::kFlush, temporary_path_for(dir_.path(all.back())), io);

      WriteBatch batch(files, dir_.path(), kSmallWindows);
      Result<void> outcome;
      for (const std::string& name : all) {
        outcome = batch.write(name, "contents of " + name);
        if (!outcome)
          break;
      }
      if (outcome)
        outcome = batch.finish();
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().text, c.text);
      // Given again, after the folders that received files were flushed.
      EXPECT_EQ(batch.finish().error().text, c.text);
      EXPECT_EQ(batch.write("even/later.dll", "x").error().text, c.text);
      EXPECT_THAT(tree(), UnorderedElementsAreArray(std::vector<std::string>(
                              all.begin(), all.begin() + static_cast<std::ptrdiff_t>(failing))));
    }
  }
}

TEST_F(WriteBatchTest, AFolderThatCannotBeFlushedFailsNamingItsFirstFile) {
  FaultyFileSystem files;
  const platform::OsError io = platform::OsError::other("Input/output error (os error 5)");
  files.fail(FileOperation::kFlushFolder, dir_.path("odd"), io);
  WriteBatch batch(files, dir_.path(), kSmallWindows);
  for (const std::string& name : names(6))
    ASSERT_TRUE(batch.write(name, "x").has_value());
  const auto finished = batch.finish();
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().text,
            "Не удалось заменить " + dir_.path("odd/f01.dll").lossy_text() + ": " + io.text());
  EXPECT_THAT(tree(), UnorderedElementsAreArray(names(6)));
}

// A batch that goes away before it finishes leaves the writes not yet renamed behind as nothing.
TEST_F(WriteBatchTest, AnAbandonedBatchRemovesItsTemporaryFiles) {
  {
    WriteBatch batch(platform::system_file_system(), dir_.path(), kSmallWindows);
    for (const std::string& name : names(5))
      ASSERT_TRUE(batch.write(name, "x").has_value());
  }
  for (const std::string& file : tree())
    EXPECT_FALSE(file.ends_with(".tirnel-tmp")) << file;
}

}  // namespace
}  // namespace tulvo::install
