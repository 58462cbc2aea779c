#include <pthread.h>

#include <exception>
#include <optional>
#include <utility>

#include "platform/thread.h"

namespace tulvo::platform {

struct Thread::Shared {
  std::function<void()> body;
  std::optional<std::string> failure;  // the text of the exception that ended the body
};

namespace {

void* thread_main(void* argument) {
  auto& shared = *static_cast<Thread::Shared*>(argument);
  try {
    shared.body();
  } catch (const std::exception& error) {
    shared.failure = error.what();
  } catch (...) {
    shared.failure = "unknown exception";
  }
  shared.body = nullptr;  // what the body holds is released on its own thread
  return nullptr;
}

}  // namespace

OsResult<Thread> Thread::start(std::string_view name, std::size_t stack_size,
                               std::function<void()> body) {
  auto shared = std::make_unique<Shared>();
  shared->body = std::move(body);
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(OsError::from_code(error));
  }
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attributes, thread_main, shared.get());
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(OsError::from_code(error));
  // Linux keeps at most 15 bytes of a thread's name; a name is only a help for debugging.
  const std::string short_name(name.substr(0, 15));
  (void)pthread_setname_np(thread, short_name.c_str());
  return Thread(static_cast<std::intptr_t>(thread), std::move(shared));
}

Thread::Thread(std::intptr_t handle, std::unique_ptr<Shared> shared)
    : handle_(handle), shared_(std::move(shared)) {}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), shared_(std::move(other.shared_)) {}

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

std::expected<void, std::string> Thread::join() {
  if (!shared_)
    return {};
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  const std::unique_ptr<Shared> shared = std::move(shared_);
  if (shared->failure)
    return std::unexpected(std::move(*shared->failure));
  return {};
}

}  // namespace tulvo::platform
