#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace tulvo::platform {

// A thread started with a stack of a chosen size, for work that needs more stack than the
// system gives a new thread by default. Move-only; a thread not yet joined is joined when
// the object goes away.
class Thread {
 public:
  // Starts `body` on a new thread whose stack holds `stack_size` bytes, named `name` where
  // the system keeps thread names (debuggers show it). Fails with the system's error when the
  // thread cannot be made, for instance when no address space is left for its stack.
  static OsResult<Thread> start(std::string_view name, std::size_t stack_size,
                                std::function<void()> body);

  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Waits for the thread to end. When the body ended by an exception instead of returning,
  // gives that exception's text ("unknown exception" when it carries none). Call it once.
  Expected<void, std::string> join();

  // What the thread and its owner share: the body and how it ended (defined in thread.cpp).
  struct Shared;

 private:
  Thread(std::intptr_t handle, std::unique_ptr<Shared> shared);

  std::intptr_t handle_ = 0;
  std::unique_ptr<Shared> shared_;  // none once joined
};

}  // namespace tulvo::platform
