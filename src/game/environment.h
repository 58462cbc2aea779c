#pragma once

#include <optional>
#include <string>

#include "platform/opener.h"
#include "platform/path.h"
#include "platform/processes.h"
#include "platform/registry.h"

// The parts of the operating system that Steam discovery, the game status and the starting
// and stopping of processes look at. Every operation of this module takes them as one
// `Environment`, so that a test can hand in fakes (such as a file system of Windows paths on
// any system); the command layer hands in `system_environment()`.
namespace tulvo::game {

using platform::Path;

// What discovery asks of the file system. None of it reports an error: a path that cannot be
// examined is simply not a folder, not a file, not readable or without a canonical form.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the path, after links are followed, names a folder.
  virtual bool is_directory(const Path& path) const = 0;
  // True when the path, after links are followed, names a regular file.
  virtual bool is_regular_file(const Path& path) const = 0;
  // All bytes of the named file, or none when it cannot be opened or read.
  virtual std::optional<std::string> read_whole_file(const Path& path) const = 0;
  // The canonical form of the path (see platform::canonical), or none when it cannot be had.
  virtual std::optional<Path> canonical(const Path& path) const = 0;
};

// The real file system.
const FileSystem& system_file_system();

// The operating system as this module sees it. It only refers to its parts, which must
// outlive it.
struct Environment {
  const platform::Registry& registry;
  const FileSystem& files;
  const platform::Processes& processes;
  const platform::Opener& opener;
};

// The real operating system: its registry, file system, processes and opener.
Environment system_environment();

// The display text of a path (see display_path in game/game_directory.h), with the canonical
// form taken from the environment's file system.
std::string display_path(const Environment& env, const Path& path);

}  // namespace tulvo::game
