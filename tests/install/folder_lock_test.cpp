/*
 * Checks that hold_game_folder takes an exclusive hold on a folder and refuses a second hold
 * without waiting. Resetting the first hold releases it, so a new hold succeeds. A lock failure
 * from the file system is turned into a message naming the folder and the OS error.
 */
#include "install/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace tulvo::install {
namespace {

using tulvo::testing::TempDir;
namespace testing = tulvo::testing;

TEST(HoldGameFolder, RefusesASecondHoldWithoutWaiting) {
  TempDir dir;
  auto first = hold_game_folder(platform::system_file_system(), dir.path());
  ASSERT_TRUE(first.has_value()) << first.error().text;
  const auto second = hold_game_folder(platform::system_file_system(), dir.path());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text, "В этой папке уже идёт установка или удаление Tulvo");
  // Resetting the held value releases the hold, which the next call proves by succeeding.
  first->reset();
  EXPECT_TRUE(hold_game_folder(platform::system_file_system(), dir.path()).has_value());

  testing::FaultyFileSystem faulty;
  // The failure is injected only for a lock on this folder, so the message must carry the folder's
  // lossy text and the OS error text "boom".
  faulty.fail(testing::FileOperation::kLockFolder, dir.path(), platform::OsError::other("boom"));
  const auto failed = hold_game_folder(faulty, dir.path());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text,
            "Не удалось заблокировать папку " + dir.path().lossy_text() + ": boom");
}

}  // namespace
}  // namespace tulvo::install
