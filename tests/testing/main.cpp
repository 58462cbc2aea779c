// The entry of every test program: GoogleTest's own, except that a program whose every test
// that ran was skipped, and none failed, ends with TULVO_SKIPPED_STATUS, which ctest takes as
// skipped (the tests' SKIP_RETURN_CODE) rather than passed. A program that skips only some of
// its tests passes as usual.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (status == 0 && unit.test_to_run_count() > 0 &&
      unit.skipped_test_count() == unit.test_to_run_count()) {
    return TULVO_SKIPPED_STATUS;
  }
  return status;
}
