/*
 * Starts tulvo-call as a child process with posix_spawn and collects its exit status and output.
 * start_tool builds argv from TULVO_CALL and the arguments. It copies this process's environment
 * with TMPDIR pointed at `tmpdir`, and sends the child's standard output and error to numbered
 * files there. finish_tool waits for that child, reads both files and deletes them. run_tool
 * chains the two for a single call, while tests that keep several children running at once call
 * them separately.
 */
#include "tool_run_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tool_run.h"

// POSIX requires the program itself to declare environ; no standard header is bound to do so.
extern char** environ;

namespace tulvo::commands::testing {
namespace {

// Binary mode keeps the bytes exactly, so line endings arrive as the child wrote them.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace

StartedTool start_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir) {
  // Numbers each start in this process, so the third call writes tool-3.out and tool-3.err, and
  // children running at the same time never share output files.
  static int runs = 0;
  ++runs;
  std::vector<std::string> argv_texts{TULVO_CALL};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  // The char pointers point into argv_texts, which must stay alive until posix_spawn returns; the
  // list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& text : argv_texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_texts;
  // Drops every existing TMPDIR entry so that the one appended below is the only one the child
  // sees.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TMPDIR="))
      env_texts.emplace_back(*entry);
  }
  env_texts.push_back("TMPDIR=" + tmpdir.string());
  std::vector<char*> envp;
  for (std::string& text : env_texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);

  StartedTool started;
  started.out_file = tmpdir / ("tool-" + std::to_string(runs) + ".out");
  started.err_file = tmpdir / ("tool-" + std::to_string(runs) + ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child before the program runs, putting descriptors 1 and 2 on the
  // files; O_TRUNC clears any earlier contents.
  posix_spawn_file_actions_addopen(&actions, 1, started.out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, started.err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn takes the path as given, with no PATH search, and returns an error number rather
  // than setting errno.
  const int spawned =
      posix_spawn(&started.pid, argv_texts[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv_texts[0] << ": " << spawned;
    // A pid of -1 makes finish_tool return the default ToolRun: status -1 and empty output.
    started.pid = -1;
  }
  return started;
}

ToolRun finish_tool(const StartedTool& started) {
  ToolRun run;
  if (started.pid < 0)
    return run;
  int status = 0;
  // Waits again whenever a signal interrupts the wait.
  while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only a normal exit sets the status; a child ended by a signal, such as SIGKILL, leaves it at
  // -1.
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = read_file(started.out_file);
  run.err = read_file(started.err_file);
  std::filesystem::remove(started.out_file);
  std::filesystem::remove(started.err_file);
  return run;
}

ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& tmpdir) {
  return finish_tool(start_tool(args, tmpdir));
}

}  // namespace tulvo::commands::testing
