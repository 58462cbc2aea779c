/*
 * Checks on Windows that Thread::start reserves the requested stack, measured from inside the body
 * with GetCurrentThreadStackLimits.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/thread.h"

namespace tulvo::platform {
namespace {

TEST(ThreadWin, TheThreadReservesTheStackSizeAskedFor) {
  constexpr std::size_t kSize = 8 * 1024 * 1024;
  ULONG_PTR low = 0, high = 0;
  auto thread =
      Thread::start("tulvo-context", kSize, [&] { GetCurrentThreadStackLimits(&low, &high); });
  ASSERT_TRUE(thread.has_value()) << thread.error().text();
  ASSERT_TRUE(thread->join().has_value());
  // The limits span the whole reserved stack, which may be rounded up, so anything up to twice the
  // request passes.
  EXPECT_GE(high - low, kSize);
  EXPECT_LT(high - low, 2 * kSize);
}

}  // namespace
}  // namespace tulvo::platform
