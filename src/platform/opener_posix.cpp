#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "platform/spawn_posix.h"

// The desktop's default handler is reached through xdg-open, or through GIO's "gio open" where
// xdg-open is missing or cannot take the text. The text is one item of the argument vector; no
// shell is involved.
namespace tulvo::platform {

namespace {

// xdg-open asks the desktop's handler and normally ends at once; where it runs the handler
// itself (a desktop it does not know) it ends only with the handler. So it is given this long
// to report a failure; still running after it, it counts as having asked the handler.
constexpr std::chrono::milliseconds kHandlerWait{5000};

struct Handler {
  const char* program;
  // The argument vector that hands the text over; none when the handler cannot take the text as
  // one plain item.
  std::optional<std::vector<std::string>> (*argv)(std::string_view text);
};

const Handler kHandlers[] = {
    // xdg-open knows no end-of-options marker: it would read a text that begins with "-" as an
    // option (and "--help", "--manual" or "--version" as a request that succeeds without
    // opening anything), so such a text goes to gio, which has one.
    {"xdg-open",
     [](std::string_view text) -> std::optional<std::vector<std::string>> {
       if (text.starts_with('-'))
         return std::nullopt;
       return std::vector<std::string>{"xdg-open", std::string(text)};
     }},
    {"gio",
     [](std::string_view text) -> std::optional<std::vector<std::string>> {
       return std::vector<std::string>{"gio", "open", "--", std::string(text)};
     }},
};

OsResult<void> run_handler(const Handler& handler, pid_t pid) {
  const std::optional<int> status = posix::wait_child_for(pid, kHandlerWait);
  if (!status) {
    posix::reap_in_background(pid);
    return {};
  }
  if (WIFEXITED(*status)) {
    if (WEXITSTATUS(*status) == 0)
      return {};
    return std::unexpected(OsError::other(std::string(handler.program) +
                                          " failed with exit status " +
                                          std::to_string(WEXITSTATUS(*status))));
  }
  if (WIFSIGNALED(*status)) {
    return std::unexpected(OsError::other(std::string(handler.program) + " was ended by signal " +
                                          std::to_string(WTERMSIG(*status))));
  }
  return {};
}

class SystemOpener final : public Opener {
 public:
  OsResult<void> open(std::string_view text) const override {
    std::string tried;
    std::string missing;
    for (const Handler& handler : kHandlers) {
      const auto argv = handler.argv(text);
      if (!argv)
        continue;
      auto pid = posix::spawn(handler.program, *argv, /*search_path=*/true);
      if (pid)
        return run_handler(handler, *pid);
      if (!pid.error().is_not_found()) {
        return std::unexpected(OsError::other("cannot start " + std::string(handler.program) +
                                              ": " + pid.error().text()));
      }
      tried += (tried.empty() ? "" : " or ") + std::string(handler.program);
      missing = pid.error().text();
    }
    return std::unexpected(OsError::other("cannot start " + tried + ": " + missing));
  }
};

}  // namespace

const Opener& system_opener() {
  static const SystemOpener opener;
  return opener;
}

}  // namespace tulvo::platform
