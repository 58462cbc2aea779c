/*
 * Checks on Linux that Thread::start gives the new thread the requested stack size and name, by
 * reading both from inside the body.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/thread.h"

namespace tulvo::platform {
namespace {

TEST(ThreadPosix, TheThreadHasTheStackSizeAskedFor) {
  constexpr std::size_t kSize = 8 * 1024 * 1024;
  std::size_t size = 0;
  char name[16] = {};
  auto thread = Thread::start("tulvo-context-thread", kSize, [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(thread.has_value());
  // Joining before the checks ensures size and name are read only after the body has written them.
  ASSERT_TRUE(thread->join().has_value());
  // The system may round the stack up, so anything from the request up to twice it passes.
  EXPECT_GE(size, kSize);
  EXPECT_LT(size, 2 * kSize);
  EXPECT_STREQ(name, "tulvo-context-t");  // cut to the 15 bytes Linux keeps
}

}  // namespace
}  // namespace tulvo::platform
