#include <pthread.h>

#include <memory>
#include <string>

#include "platform/thread_system.h"

namespace tulvo::platform::thread_system {

namespace {

// What the new thread receives: its name, which it gives itself before anything else runs
// on it, and the argument of its body.
struct Start {
  std::string name;
  void* argument;
};

void* thread_main(void* start_argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(start_argument));
  (void)pthread_setname_np(pthread_self(), start->name.c_str());
  run_thread_body(start->argument);
  return nullptr;
}

}  // namespace

OsResult<std::intptr_t> start(std::string_view name, std::size_t stack_size, void* argument) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(OsError::from_code(error));
  }
  // Linux keeps at most 15 bytes of a thread's name; a name is only a help for debugging.
  auto start = std::make_unique<Start>(Start{std::string(name.substr(0, 15)), argument});
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attributes, thread_main, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(OsError::from_code(error));
  start.release();  // the thread owns it now
  return static_cast<std::intptr_t>(thread);
}

void join(std::intptr_t handle) {
  pthread_join(static_cast<pthread_t>(handle), nullptr);
}

}  // namespace tulvo::platform::thread_system
