#include <windows.h>

#include <exception>
#include <optional>
#include <utility>

#include "platform/thread.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

struct Thread::Shared {
  std::function<void()> body;
  std::optional<std::string> failure;  // the text of the exception that ended the body
};

namespace {

DWORD WINAPI thread_main(void* argument) {
  auto& shared = *static_cast<Thread::Shared*>(argument);
  try {
    shared.body();
  } catch (const std::exception& error) {
    shared.failure = error.what();
  } catch (...) {
    shared.failure = "unknown exception";
  }
  shared.body = nullptr;  // what the body holds is released on its own thread
  return 0;
}

// Names the thread for debuggers (Windows 10 1607 and later; older systems skip it).
void set_thread_name(HANDLE thread, std::string_view name) {
  using SetThreadDescription_t = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description =
      reinterpret_cast<SetThreadDescription_t>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr)
    (void)set_description(thread, to_wide(name).c_str());
}

}  // namespace

OsResult<Thread> Thread::start(std::string_view name, std::size_t stack_size,
                               std::function<void()> body) {
  auto shared = std::make_unique<Shared>();
  shared->body = std::move(body);
  // The size reserves the stack's address space; pages are committed as the stack grows.
  const HANDLE thread = CreateThread(nullptr, stack_size, thread_main, shared.get(),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr)
    return std::unexpected(OsError::last());
  set_thread_name(thread, name);
  return Thread(reinterpret_cast<std::intptr_t>(thread), std::move(shared));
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
  const auto thread = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  const std::unique_ptr<Shared> shared = std::move(shared_);
  if (shared->failure)
    return std::unexpected(std::move(*shared->failure));
  return {};
}

}  // namespace tulvo::platform
