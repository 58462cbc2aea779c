#include <windows.h>

#include "platform/handle_win.h"
#include "platform/thread_system.h"
#include "platform/wide_win.h"

namespace tulvo::platform::thread_system {

namespace {

DWORD WINAPI thread_main(void* argument) {
  run_thread_body(argument);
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

OsResult<std::intptr_t> start(std::string_view name, std::size_t stack_size, void* argument) {
  // The size reserves the stack's address space; pages are committed as the stack grows.
  // It starts suspended, so that it has its name before any of its work runs.
  ScopedHandle thread(CreateThread(nullptr, stack_size, thread_main, argument,
                                   CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread)
    return std::unexpected(OsError::last());
  set_thread_name(thread.get(), name);
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const OsError error = OsError::last();
    TerminateThread(thread.get(), 1);  // it never ran: nothing of it to clean up
    return std::unexpected(error);
  }
  return reinterpret_cast<std::intptr_t>(thread.release());
}

void join(std::intptr_t handle) {
  const ScopedHandle thread(reinterpret_cast<HANDLE>(handle));
  WaitForSingleObject(thread.get(), INFINITE);
}

}  // namespace tulvo::platform::thread_system
