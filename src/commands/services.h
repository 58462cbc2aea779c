#pragma once

#include "game/environment.h"
#include "platform/folder_picker.h"

namespace tulvo::commands {

// The parts of the operating system that the commands reach: the registry, file system,
// processes and opener of the game module, and the folder picker. They must outlive the
// services. Tests hand in fakes; the program uses `system_services()`.
struct Services {
  game::Environment environment;
  const platform::FolderPicker& folder_picker;
};

// The real operating system. Defined in the library tulvo_commands_system, which alone links
// the system's folder picker.
Services system_services();

}  // namespace tulvo::commands
