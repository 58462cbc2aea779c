#include "platform/thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace tulvo::platform {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Uses about `bytes` of stack, a page-sized frame at a time, so that a stack smaller than
// that overflows (and the test crashes) instead of passing.
std::size_t use_stack(std::size_t bytes) {
  volatile char frame[4096];
  std::memset(const_cast<char*>(frame), 1, sizeof frame);
  if (bytes <= sizeof frame)
    return frame[0];
  return frame[100] + use_stack(bytes - sizeof frame);
}

TEST(Thread, RunsTheBodyOnItsOwnStackAndJoins) {
  // Twelve MiB of frames: more than a default thread stack anywhere (1 MiB on Windows,
  // usually 8 MiB on Linux), so this passes only with the size asked for.
  std::size_t result = 0;
  auto thread = Thread::start("deep-stack", 16 * kMiB, [&] { result = use_stack(12 * kMiB); });
  ASSERT_TRUE(thread.has_value()) << thread.error().text();
  EXPECT_TRUE(thread->join().has_value());
  EXPECT_GT(result, 0u);
}

TEST(Thread, ABodyThatThrowsEndsTheThreadWithItsText) {
  auto thread = Thread::start("failing", 8 * kMiB, [] { throw std::runtime_error("context"); });
  ASSERT_TRUE(thread.has_value());
  const auto joined = thread->join();
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error(), "context");

  auto other = Thread::start("failing", 8 * kMiB, [] { throw 42; });
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->join().error(), "unknown exception");
}

TEST(Thread, NotJoinedExplicitlyIsJoinedWhenDestroyed) {
  bool ran = false;
  {
    auto thread = Thread::start("implicit", 8 * kMiB, [&] { ran = true; });
    ASSERT_TRUE(thread.has_value());
    Thread moved = std::move(*thread);  // the moved-from object no longer owns it
  }
  EXPECT_TRUE(ran);
}

TEST(Thread, AStackThatCannotBeHadIsTheSystemsError) {
  // No system reserves a quarter of the 64-bit address space for one stack.
  auto thread = Thread::start("too-big", std::size_t{1} << 62, [] {});
  ASSERT_FALSE(thread.has_value());
  EXPECT_NE(thread.error().code(), 0);
  EXPECT_TRUE(
      thread.error().text().ends_with(" (os error " + std::to_string(thread.error().code()) + ")"))
      << thread.error().text();
}

}  // namespace
}  // namespace tulvo::platform
