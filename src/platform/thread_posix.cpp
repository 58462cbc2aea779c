#include <pthread.h>

#include <string>

#include "platform/thread_system.h"

namespace tulvo::platform::thread_system {

namespace {

void* thread_main(void* argument) {
  run_thread_body(argument);
  return nullptr;
}

}  // namespace

OsResult<std::intptr_t> start(std::string_view name, std::size_t stack_size, void* argument) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(OsError::from_code(error));
  }
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attributes, thread_main, argument);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(OsError::from_code(error));
  // Linux keeps at most 15 bytes of a thread's name; a name is only a help for debugging.
  const std::string short_name(name.substr(0, 15));
  (void)pthread_setname_np(thread, short_name.c_str());
  return static_cast<std::intptr_t>(thread);
}

void join(std::intptr_t handle) {
  pthread_join(static_cast<pthread_t>(handle), nullptr);
}

}  // namespace tulvo::platform::thread_system
