#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs the command caller (tools/tulvo-call) as a program, as a developer runs it: each call
// is a new process that goes through the real dispatcher with the real operating system.
namespace tulvo::commands::testing {

struct ToolRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;  // lines end in "\n" on every system
  std::string err;
};

// Runs tulvo-call with the arguments; its temporary folder is `tmpdir`, and its standard output
// and error are collected through files there (tool_run_posix.cpp, tool_run_win.cpp).
ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir);

}  // namespace tulvo::commands::testing
