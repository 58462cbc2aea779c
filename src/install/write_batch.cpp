#include "install/write_batch.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "install/atomic_write.h"
#include "install/relative_path.h"

namespace tulvo::install {

namespace {

// File names that every system spells one way only: printable ASCII, without the characters
// that Windows reads specially (":" names a stream, "~" may be part of a short 8.3 name) or
// refuses.
bool is_plain(std::string_view name) {
  return std::ranges::all_of(name, [](char c) {
    return c >= 0x20 && c <= 0x7E &&
           std::string_view(":~*?\"<>|\\").find(c) == std::string_view::npos;
  });
}

// The name under which Windows would find a plain file name in its folder: its ASCII letters in
// lower case, without its trailing dots and spaces. Two names with the same key may be the same
// file; different keys never are.
std::string key_of(std::string_view name) {
  return ascii_lowercase(without_trailing_dots_and_spaces(name));
}

}  // namespace

// A write whose temporary file waits for its flush and its rename.
struct WriteBatch::Pending {
  platform::Path temporary;
  platform::Path target;
  std::string temporary_key;
  std::string target_key;
  std::unique_ptr<platform::OutputFile> file;
  // Set by the flushing thread, under the batch's mutex.
  bool flushed = false;
  std::optional<platform::OsError> flush_failure;
};

WriteBatch::WriteBatch(const platform::FileSystem& files, platform::Path root)
    : WriteBatch(files, std::move(root), Options{}) {}

WriteBatch::WriteBatch(const platform::FileSystem& files, platform::Path root, Options options)
    : files_(files), root_(std::move(root)), options_(options) {}

WriteBatch::~WriteBatch() {
  abandon_pending();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void WriteBatch::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty())
      return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void WriteBatch::run(std::function<void()> job) {
  if (threads_.size() < std::max<std::size_t>(options_.flush_threads, 1)) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the ones there are do the work, or the caller does it now.
      if (threads_.empty()) {
        job();
        return;
      }
    }
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

std::unexpected<ErrorMessage> WriteBatch::stop(ErrorMessage error) {
  abandon_pending();
  failure_ = error;
  return std::unexpected(std::move(error));
}

void WriteBatch::abandon_pending() {
  // Files not yet handed over are closed here; the others once their flush is over.
  for (std::size_t i = pending_.size() - window_files_; i < pending_.size(); ++i) {
    pending_[i]->file.reset();
    pending_[i]->flushed = true;
  }
  window_files_ = 0;
  window_bytes_ = 0;
  for (const std::unique_ptr<Pending>& pending : pending_) {
    {
      std::unique_lock lock(mutex_);
      work_done_.wait(lock, [&] { return pending->flushed; });
    }
    (void)files_.remove_file(pending->temporary);
  }
  pending_.clear();
  pending_names_.clear();
}

void WriteBatch::release_window() {
  for (std::size_t i = pending_.size() - window_files_; i < pending_.size(); ++i) {
    Pending* queued = pending_[i].get();
    run([this, queued] {
      auto flushed = queued->file->flush_to_disk();
      // The data is on the device; a failing close can lose nothing more.
      (void)queued->file->close();
      queued->file.reset();
      {
        std::lock_guard lock(mutex_);
        queued->flushed = true;
        if (!flushed)
          queued->flush_failure = flushed.error();
      }
      work_done_.notify_all();
    });
  }
  window_files_ = 0;
  window_bytes_ = 0;
}

Result<void> WriteBatch::complete_oldest() {
  if (pending_.size() == window_files_)
    release_window();
  Pending& oldest = *pending_.front();
  {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [&] { return oldest.flushed; });
  }
  if (oldest.flush_failure)
    return stop(flush_error(oldest.temporary, *oldest.flush_failure));
  if (auto renamed = files_.rename(oldest.temporary, oldest.target); !renamed)
    return stop(replace_error(oldest.target, renamed.error()));

  const platform::Path folder = oldest.target.parent().value_or(platform::Path());
  if (renamed_into_.try_emplace(folder.native(), folder, oldest.target).second)
    folder_order_.push_back(folder.native());
  pending_names_.erase(pending_names_.find(oldest.temporary_key));
  pending_names_.erase(pending_names_.find(oldest.target_key));
  pending_.pop_front();
  return {};
}

std::optional<std::string> WriteBatch::folder_key(const platform::Path& folder) {
  if (const auto known = folder_keys_.find(folder.native()); known != folder_keys_.end())
    return known->second;
  auto identity = files_.identity(folder);
  if (!identity)
    return std::nullopt;
  std::string key = std::to_string(identity->volume) + ":" + std::to_string(identity->index) + "/";
  folder_keys_.emplace(folder.native(), key);
  return key;
}

Result<void> WriteBatch::write(std::string_view relative, std::string_view data) {
  if (failure_)
    return std::unexpected(*failure_);
  auto pending = std::make_unique<Pending>();
  pending->target = root_.join(relative);
  pending->temporary = temporary_path_for(pending->target);

  // A target that leads to a folder is a link to one (a real folder fails the rename): once
  // replaced, the names that led through it lead elsewhere, so every write after it must see
  // it done.
  const bool onto_folder = files_.is_directory(pending->target);
  // Names are told apart by the folder they are in, whatever path leads to it, and by the file
  // name as Windows finds it.
  const std::optional<std::string> folder =
      onto_folder ? std::nullopt : folder_key(pending->target.parent().value_or(platform::Path()));
  // The file name: the last component, after the last "/".
  const std::string_view name = relative.substr(relative.rfind('/') + 1);

  // Alone, after every earlier write, when it may touch a file that a waiting write uses.
  const bool alone = onto_folder || !folder || !is_plain(name);
  if (!alone) {
    pending->target_key = *folder + key_of(name);
    pending->temporary_key =
        *folder +
        key_of(temporary_path_for(platform::Path::from_native(std::string(name))).native());
  }
  if (alone || pending_names_.contains(pending->temporary_key) ||
      pending_names_.contains(pending->target_key)) {
    if (auto settled = settle(); !settled)
      return settled;
  }
  // The folders that received files are flushed while their paths still lead to them.
  if (onto_folder) {
    if (auto flushed = flush_folders(); !flushed)
      return flushed;
  }

  // A failure of this write comes after every earlier write, which complete first.
  const auto fail_here = [&](ErrorMessage error) -> Result<void> {
    if (auto settled = settle(); !settled)
      return settled;
    return stop(std::move(error));
  };
  // Made anew, never opened through a link left under its name.
  auto created = files_.replace_with_new(pending->temporary);
  if (!created)
    return fail_here(write_error(pending->temporary, created.error()));
  pending->file = *std::move(created);
  if (auto written = pending->file->write_all(data); !written) {
    pending->file.reset();
    (void)files_.remove_file(pending->temporary);
    return fail_here(write_error(pending->temporary, written.error()));
  }
  pending->file->start_write_back();

  pending_names_.insert(pending->temporary_key);
  pending_names_.insert(pending->target_key);
  pending_.push_back(std::move(pending));
  ++window_files_;
  window_bytes_ += data.size();

  if (alone) {
    if (auto settled = settle(); !settled)
      return settled;
    if (onto_folder) {
      // What the folders' paths lead to may have changed.
      folder_keys_.clear();
      ++replaced_links_to_folders_;
    }
    return {};
  }
  // Renames what is ready.
  for (;;) {
    if (pending_.size() == window_files_)
      break;
    {
      std::lock_guard lock(mutex_);
      if (!pending_.front()->flushed)
        break;
    }
    if (auto completed = complete_oldest(); !completed)
      return completed;
  }
  if (window_files_ < options_.window_files && window_bytes_ < options_.window_bytes)
    return {};
  // A full window: the one before it is completed, which its flushes, running while this one
  // was written, have mostly readied; then this one is handed over.
  while (pending_.size() > window_files_) {
    if (auto completed = complete_oldest(); !completed)
      return completed;
  }
  release_window();
  return {};
}

Result<void> WriteBatch::settle() {
  if (failure_)
    return std::unexpected(*failure_);
  if (window_files_ > 0)
    release_window();
  while (!pending_.empty()) {
    if (auto completed = complete_oldest(); !completed)
      return completed;
  }
  return {};
}

Result<void> WriteBatch::finish() {
  (void)settle();  // a failure is kept in failure_
  return flush_folders();
}

Result<void> WriteBatch::flush_folders() {
  // Every folder at once. A folder received its files before any failure, so its flush came
  // first had the writes been made one by one: its failure is the one to report.
  std::vector<std::optional<platform::OsError>> results(folder_order_.size());
  std::size_t left = folder_order_.size();
  for (std::size_t i = 0; i < folder_order_.size(); ++i) {
    const platform::Path folder = renamed_into_.at(folder_order_[i]).first;
    run([this, folder, &results, &left, i] {
      auto flushed = files_.flush_folder(folder);
      {
        std::lock_guard lock(mutex_);
        if (!flushed)
          results[i] = flushed.error();
        --left;
      }
      work_done_.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [&] { return left == 0; });
  }
  for (std::size_t i = 0; i < folder_order_.size(); ++i) {
    if (results[i]) {
      failure_ = replace_error(renamed_into_.at(folder_order_[i]).second, *results[i]);
      break;
    }
  }
  renamed_into_.clear();
  folder_order_.clear();
  if (failure_)
    return std::unexpected(*failure_);
  return {};
}

}  // namespace tulvo::install
