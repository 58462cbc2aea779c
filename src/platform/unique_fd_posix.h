#pragma once

#include <dirent.h>
#include <unistd.h>

#include "platform/unique_handle.h"

// Owners of POSIX resources.
namespace tulvo::platform {

struct FdTraits {
  using Value = int;
  static constexpr int invalid() { return -1; }
  static constexpr bool valid(int fd) { return fd >= 0; }
  // On Linux the descriptor is gone after close() whatever it reports, EINTR included, so
  // there is nothing to retry.
  static void close(int fd) { (void)::close(fd); }
};

// A file descriptor: a file, a folder opened for flushing, a process descriptor.
using UniqueFd = UniqueHandle<FdTraits>;

// A folder opened for listing its entries.
using UniqueDir = UniquePointer<DIR, ::closedir>;

}  // namespace tulvo::platform
