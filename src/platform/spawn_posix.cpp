#include "platform/spawn_posix.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace tulvo::platform::posix {

namespace {

// The file actions and attributes of every start, released when the start is over.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // Descriptors that some library opened without close-on-exec must not leak into programs
    // that outlive us.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

OsResult<pid_t> spawn(const std::string& program, const std::vector<std::string>& argv,
                      bool search_path) {
  // The system takes each item up to its first NUL: the program would get another path or
  // shortened arguments.
  const auto has_nul = [](const std::string& item) { return item.find('\0') != std::string::npos; };
  if (has_nul(program) || std::ranges::any_of(argv, has_nul))
    return std::unexpected(OsError::from_code(EINVAL));
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& item : argv)
    pointers.push_back(const_cast<char*>(item.c_str()));
  pointers.push_back(nullptr);
  const SpawnSettings settings;
  pid_t pid = 0;
  // glibc starts the child with vfork semantics and reports a failed exec as the result.
  const int result = search_path ? posix_spawnp(&pid, program.c_str(), settings.actions(),
                                                settings.attributes(), pointers.data(), environ)
                                 : posix_spawn(&pid, program.c_str(), settings.actions(),
                                               settings.attributes(), pointers.data(), environ);
  if (result != 0)
    return std::unexpected(OsError::from_code(result));
  return pid;
}

std::optional<int> wait_child_for(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return status;
    if (done < 0 && errno != EINTR)
      return 0;  // not our child (any more): nothing to wait for
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie once it ends, until we exit.
  }
}

}  // namespace tulvo::platform::posix
