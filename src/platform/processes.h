#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/path.h"

namespace tulvo::platform {

// One process of the machine: its id and its name, the file name of its program as the
// system lists the process (such as "sbox.exe"), as UTF-8 text.
struct ProcessEntry {
  std::uint32_t id = 0;
  std::string name;
};

// The machine's processes, and starting new ones. Tests replace it with a fake.
class Processes {
 public:
  virtual ~Processes() = default;

  // A new snapshot of every process of the machine, whoever started it.
  virtual std::vector<ProcessEntry> snapshot() const = 0;

  // Ends the process without asking it to close, and returns once the attempt is over;
  // true when it succeeded.
  virtual bool terminate(std::uint32_t id) const = 0;

  // Starts the program with the arguments, each of which reaches it as one argument, in
  // order; the program's end is never waited for and no handle of it is kept.
  virtual OsResult<void> start(const Path& program, const std::vector<std::string>& args) const = 0;
};

// The system's processes.
const Processes& system_processes();

}  // namespace tulvo::platform
