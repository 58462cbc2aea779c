#pragma once

// A program of the window tests run as a child process: its standard input is a pipe the
// test writes lines to, its standard output is read line by line on a thread of its own, and
// its standard error is collected. Waits are bounded; a child still running at the end is
// killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tulvo::shell::testing {

class ChildProcess {
 public:
  // Starts `argv` with the test's environment, changed by `env` (NAME to value; an empty
  // value removes the variable).
  ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> env_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const std::string name(text.substr(0, text.find('=')));
      if (!env.contains(name))
        env_texts.emplace_back(text);
    }
    for (const auto& [name, value] : env) {
      if (!value.empty())
        env_texts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& text : env_texts)
      envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& text : argv)
      args.push_back(text.data());
    args.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(in[1]);
      ::close(out[0]);
      ::close(err[0]);
      return;
    }
    input_ = in[1];
    out_thread_ = std::thread([this, fd = out[0]] { read_lines(fd); });
    err_thread_ = std::thread([this, fd = err[0]] { read_all(fd); });
  }

  ~ChildProcess() {
    if (running())
      ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(10));
    if (input_ >= 0)
      ::close(input_);
    if (out_thread_.joinable())
      out_thread_.join();
    if (err_thread_.joinable())
      err_thread_.join();
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void send(std::string_view line) {
    std::string text(line);
    text += '\n';
    (void)!::write(input_, text.data(), text.size());
  }

  // The first line of standard output from `from` on that begins with `prefix` (and ends with
  // `suffix`), and its index.
  std::optional<std::pair<std::size_t, std::string>> wait_line(std::string_view prefix,
                                                               std::chrono::seconds timeout,
                                                               std::size_t from = 0,
                                                               std::string_view suffix = {}) {
    std::unique_lock lock(mutex_);
    std::optional<std::pair<std::size_t, std::string>> found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].starts_with(prefix) && lines_[i].ends_with(suffix)) {
          found.emplace(i, lines_[i]);
          return true;
        }
      }
      return output_closed_;
    });
    return found;
  }

  std::size_t line_count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

  // The exit status once the child has exited, or none when it has not within the time (or
  // ended by a signal: -signal).
  std::optional<int> wait_exit(std::chrono::seconds timeout) {
    if (pid_ <= 0)
      return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        break;
      }
      if (done < 0 && errno != EINTR)
        break;
      if (std::chrono::steady_clock::now() >= deadline)
        break;
      std::unique_lock lock(mutex_);
      // Woken early when the child closes its output, which it does as it exits.
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return status_;
  }

  bool running() {
    if (pid_ <= 0 || status_)
      return false;
    return !wait_exit(std::chrono::seconds(0));
  }

  // What the child wrote to standard error; once it has exited, all of it (waiting a little
  // for the pipe to be drained).
  std::string error_output() {
    const bool exited = status_.has_value();
    std::unique_lock lock(mutex_);
    if (exited)
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return error_closed_; });
    return error_;
  }

 private:
  void read_lines(int fd) {
    std::string partial;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      partial.append(buffer, static_cast<std::size_t>(n));
      std::size_t newline;
      while ((newline = partial.find('\n')) != std::string::npos) {
        std::lock_guard lock(mutex_);
        lines_.push_back(partial.substr(0, newline));
        partial.erase(0, newline + 1);
        changed_.notify_all();
      }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    output_closed_ = true;
    changed_.notify_all();
  }

  void read_all(int fd) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      std::lock_guard lock(mutex_);
      error_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    error_closed_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool output_closed_ = false;
  bool error_closed_ = false;
  std::string error_;
  std::thread out_thread_;
  std::thread err_thread_;
};

}  // namespace tulvo::shell::testing
