#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <thread>

#include "base/text.h"
#include "platform/processes.h"
#include "platform/spawn_posix.h"
#include "platform/unique_fd_posix.h"

// The process list comes from /proc (Linux). A process's name is the file name of its program,
// taken from the /proc/PID/exe link, so that it is the whole name ("sbox.exe") and not the
// kernel's name cut to 15 bytes.
namespace tulvo::platform {

namespace {

// How long a termination waits for the killed process to be gone. SIGKILL cannot be caught,
// but a process in an uninterruptible wait ends only when that wait does; the termination
// counts as done once the signal is delivered.
constexpr std::chrono::milliseconds kTerminationWait{10000};

std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Up to `limit` bytes of a file of /proc; empty when it cannot be read.
std::string read_proc_file(const std::string& path, std::size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return {};
  std::string data(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd.get(), data.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
      return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The state letter and the kernel's short name from /proc/PID/stat: "PID (NAME) STATE ...".
// The name may itself hold ")", so the last one ends it.
struct StatLine {
  char state = '?';
  std::string short_name;
};

std::optional<StatLine> read_stat(const std::string& proc_dir) {
  const std::string stat = read_proc_file(proc_dir + "/stat", 512);
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= stat.size()) {
    return std::nullopt;
  }
  return StatLine{stat[close + 2], stat.substr(open + 1, close - open - 1)};
}

// Process descriptors (Linux 5.3), called directly: the C library's wrappers are newer than
// some of the systems we run on.
UniqueFd open_process(pid_t pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool send_kill(const UniqueFd& process) {
  return ::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) == 0;
}

bool is_ended(char state) {
  return state == 'Z' || state == 'X' || state == 'x';
}

// The file name of the process's program: from its executable's link, else from the first
// item of its command line, else the kernel's short name.
std::string program_name(const std::string& proc_dir, const StatLine& stat) {
  if (auto exe = read_link(proc_dir + "/exe")) {
    // The kernel marks a program whose file has been deleted; the name is still its name.
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat ignored;
    if (exe->ends_with(kDeleted) && ::lstat(exe->c_str(), &ignored) != 0) {
      exe->resize(exe->size() - kDeleted.size());
    }
    return file_name_of(*exe);
  }
  const std::string command_line = read_proc_file(proc_dir + "/cmdline", 4096);
  const std::string first(command_line.c_str());  // up to the first NUL
  if (!first.empty())
    return file_name_of(first);
  return stat.short_name;
}

bool is_gone_or_ended(pid_t pid) {
  const auto stat = read_stat("/proc/" + std::to_string(pid));
  return !stat || is_ended(stat->state);
}

class SystemProcesses final : public Processes {
 public:
  std::vector<ProcessEntry> snapshot() const override {
    std::vector<ProcessEntry> processes;
    const UniqueDir proc(::opendir("/proc"));  // opened close-on-exec by the C library
    if (!proc)
      return processes;
    while (const dirent* entry = ::readdir(proc.get())) {
      const std::string_view name = entry->d_name;
      if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      const std::string dir = "/proc/" + std::string(name);
      const auto stat = read_stat(dir);
      if (!stat || is_ended(stat->state))
        continue;  // gone meanwhile, or no longer running
      std::uint32_t id = 0;
      if (std::from_chars(name.data(), name.data() + name.size(), id).ec != std::errc())
        continue;
      processes.push_back(ProcessEntry{id, lossy_utf8(program_name(dir, *stat))});
    }
    return processes;
  }

  bool terminate(std::uint32_t id) const override {
    // Id 0 and ids beyond pid_t would name process groups to kill(); they name no process.
    if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX))
      return false;
    const auto pid = static_cast<pid_t>(id);
    // A descriptor of the process keeps its id from being given to another one meanwhile, and
    // tells when it has ended.
    const UniqueFd handle = open_process(pid);
    if (handle) {
      const bool killed = send_kill(handle);
      if (killed) {
        pollfd ended{handle.get(), POLLIN, 0};
        while (::poll(&ended, 1, static_cast<int>(kTerminationWait.count())) < 0 &&
               errno == EINTR) {
        }
      }
      return killed;
    }
    if (errno != ENOSYS)
      return false;  // no such process, or no right to it
    // A kernel without process descriptors.
    if (::kill(pid, SIGKILL) != 0)
      return false;
    const auto deadline = std::chrono::steady_clock::now() + kTerminationWait;
    while (!is_gone_or_ended(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  OsResult<void> start(const Path& program, const std::vector<std::string>& args) const override {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program.native());
    argv.insert(argv.end(), args.begin(), args.end());
    auto pid = posix::spawn(program.native(), argv, /*search_path=*/false);
    if (!pid)
      return std::unexpected(pid.error());
    posix::reap_in_background(*pid);
    return {};
  }
};

}  // namespace

const Processes& system_processes() {
  static const SystemProcesses processes;
  return processes;
}

}  // namespace tulvo::platform
