#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os_error.h"

// What starting and joining a Thread needs of the system; each system's file defines it.
namespace tulvo::platform::thread_system {

// Starts a thread whose stack holds `stack_size` bytes and which calls
// `run_thread_body(argument)`, named `name` where the system keeps thread names. Gives the
// system's handle of the thread.
OsResult<std::intptr_t> start(std::string_view name, std::size_t stack_size, void* argument);

// Waits for the thread to end and releases its handle.
void join(std::intptr_t handle);

// The work of every thread that `start` made (thread.cpp).
void run_thread_body(void* argument);

}  // namespace tulvo::platform::thread_system
