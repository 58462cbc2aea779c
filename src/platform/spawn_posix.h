#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"

// Starting child processes on POSIX: an argument vector, never a shell.
namespace tulvo::platform::posix {

// Starts `program` with the argument vector `argv` (argv[0] included), with this process's
// environment and current folder, the default action for every signal, no blocked signal and
// no descriptor beyond standard input, output and error. With `search_path` a program name
// without "/" is looked up in PATH. The error is the reason the program could not be started
// (the failure of exec included); EINVAL when the program or an argument holds a NUL, which
// could not reach the program unchanged.
OsResult<pid_t> spawn(const std::string& program, const std::vector<std::string>& argv,
                      bool search_path);

// Waits up to `timeout` for the child to end and collects it; its wait status, or none when it
// is still running then.
std::optional<int> wait_child_for(pid_t pid, std::chrono::milliseconds timeout);

// Collects the child once it ends, on a detached thread, so that it never stays a zombie; the
// end is not reported anywhere.
void reap_in_background(pid_t pid);

}  // namespace tulvo::platform::posix
