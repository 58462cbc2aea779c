#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::install {

// Atomic writes of many files below one folder, with the result of calling
// write_file_atomically for each in turn, but with their flushes overlapping:
//
//   WriteBatch batch(files, game_folder);
//   batch.write("addons/a.dll", data_a);   // into "addons/a.tirnel-tmp", write-back started
//   batch.write("addons/b.dll", data_b);
//   batch.finish();                        // flushed, renamed in order, folders flushed once
//
// Each file goes to its temporary file as write_file_atomically does it, and the system is
// asked to start writing it out at once. The files are flushed a window at a time: once a
// window is full, a few threads wait for the data of all its files to reach the device, while
// the next window is written; the flushes of one window thus come together, and the file
// system serves them with few commits of its journal. Each temporary file is renamed over its
// target, in the order of the writes, only once its own data is there. The folders that
// received files are flushed once each, at the end, which makes the renames durable.
//
// The order of the writes is kept where it can be seen:
// - The first failure, in the order of the writes, is the one reported, with
//   write_file_atomically's texts. The writes before it are in place, renamed; the failed one
//   and every later one leave nothing behind (their temporary files are removed).
// - A write whose temporary file or target may be the same file as a waiting one's first
//   completes the waiting ones: names are compared by the identity of the folder they are in,
//   whatever path (through links, in other letter case) leads to it, and by the file name as
//   Windows finds it (ASCII letters without case, trailing dots and spaces left out). So does
//   a write whose file name holds anything but plain ASCII, which may be another spelling of a
//   waiting one's; settle() does so on demand, for a caller about to make a folder, which a
//   later failure must not leave behind.
// - A write onto a name that leads to a folder (a link to one, which the rename replaces)
//   completes alone, at once, after the folders that received files were flushed: the names
//   after it may lead elsewhere then.
//
// At most two windows of files wait at a time, each file holding one open file; a window holds
// at most `window_files` files and `window_bytes` bytes, which bounds the disk space taken by
// temporary files beside the files they will replace.
class WriteBatch {
 public:
  struct Options {
    std::size_t window_files = 128;
    std::uint64_t window_bytes = std::uint64_t{64} << 20;
    std::size_t flush_threads = 4;
  };

  WriteBatch(const platform::FileSystem& files, platform::Path root);
  WriteBatch(const platform::FileSystem& files, platform::Path root, Options options);
  // Abandons the writes not yet renamed: their temporary files are removed.
  ~WriteBatch();

  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  // Writes `data` to the temporary file of root joined with `relative` (a name in "/" form that
  // check_relative_path accepted, whose folder exists) and queues it to be flushed and renamed.
  // A failure, of this write or of an earlier one that completes now, ends the batch: every
  // later call gives it again.
  Result<void> write(std::string_view relative, std::string_view data);

  // Completes every queued write: flushed and renamed, in order.
  Result<void> settle();

  // How many writes replaced a link to a folder: after each, a path that led to a folder may
  // lead elsewhere, or nowhere.
  std::size_t replaced_links_to_folders() const { return replaced_links_to_folders_; }

  // Completes every queued write, then flushes each folder that received a file. Afterwards
  // every file written is on the device under its name. Called after a failure too, it makes
  // what was renamed before the failure durable and gives that failure again.
  Result<void> finish();

 private:
  struct Pending;

  // The identity of the folder as the start of the names of the files in it, or none when it
  // cannot be found; looked up once per folder path.
  std::optional<std::string> folder_key(const platform::Path& folder);
  // The first failure ends the batch.
  std::unexpected<ErrorMessage> stop(ErrorMessage error);
  // Flushes each folder that received a file since the last time, as finish() does.
  Result<void> flush_folders();
  // Renames the oldest write once its flush is over.
  Result<void> complete_oldest();
  // Hands the writes of the window being filled to the flushing threads.
  void release_window();
  // Removes the temporary files of every write still queued.
  void abandon_pending();
  // Runs `job` on one of the flushing threads.
  void run(std::function<void()> job);
  void work();

  const platform::FileSystem& files_;
  const platform::Path root_;
  const Options options_;

  std::deque<std::unique_ptr<Pending>> pending_;  // in the order of the writes
  // The last writes of pending_, not yet handed to the flushing threads, and their size.
  std::size_t window_files_ = 0;
  std::uint64_t window_bytes_ = 0;
  // Names (folder identity and file name key) of the temporary files and targets that the
  // queued writes use.
  std::multiset<std::string> pending_names_;
  // The start of those names for each folder path met.
  std::map<std::string, std::string> folder_keys_;
  std::size_t replaced_links_to_folders_ = 0;
  // Each folder that received a file, with the first target renamed into it.
  std::map<std::string, std::pair<platform::Path, platform::Path>> renamed_into_;
  std::vector<std::string> folder_order_;
  std::optional<ErrorMessage> failure_;

  // The flushing threads and their work.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tulvo::install
