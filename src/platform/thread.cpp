#include "platform/thread.h"

#include <exception>
#include <optional>
#include <utility>

#include "platform/thread_system.h"

namespace tulvo::platform {

struct Thread::Shared {
  std::function<void()> body;
  std::optional<std::string> failure;  // the text of the exception that ended the body
};

void thread_system::run_thread_body(void* argument) {
  auto& shared = *static_cast<Thread::Shared*>(argument);
  try {
    shared.body();
  } catch (const std::exception& error) {
    shared.failure = error.what();
  } catch (...) {
    shared.failure = "unknown exception";
  }
  shared.body = nullptr;  // what the body holds is released on its own thread
}

OsResult<Thread> Thread::start(std::string_view name, std::size_t stack_size,
                               std::function<void()> body) {
  auto shared = std::make_unique<Shared>();
  shared->body = std::move(body);
  auto handle = thread_system::start(name, stack_size, shared.get());
  if (!handle)
    return std::unexpected(handle.error());
  return Thread(*handle, std::move(shared));
}

Thread::Thread(std::intptr_t handle, std::unique_ptr<Shared> shared)
    : handle_(handle), shared_(std::move(shared)) {}

// The handle means something only while `shared_` is there, so moving both is all it takes.
Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (shared_)
      (void)join();
    handle_ = other.handle_;
    shared_ = std::move(other.shared_);
  }
  return *this;
}

Thread::~Thread() {
  if (shared_)
    (void)join();
}

Expected<void, std::string> Thread::join() {
  if (!shared_)
    return {};
  thread_system::join(handle_);
  const std::unique_ptr<Shared> shared = std::move(shared_);
  if (shared->failure)
    return std::unexpected(std::move(*shared->failure));
  return {};
}

}  // namespace tulvo::platform
