#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

// The command caller started and collected in two steps, for tests that run several at once.
namespace tulvo::commands::testing {

// A tulvo-call process under way: its standard output and error go to files of its own.
struct StartedTool {
  pid_t pid = -1;
  std::filesystem::path out_file;
  std::filesystem::path err_file;
};

// Starts tulvo-call with the arguments; its temporary folder is `tmpdir`, and its standard
// output and error are collected through files there.
StartedTool start_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir);

// Waits for the tool to end and collects what it wrote.
ToolRun finish_tool(const StartedTool& started);

}  // namespace tulvo::commands::testing
