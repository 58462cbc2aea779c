#pragma once

#include "platform/file.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"
#include "platform/processes.h"
#include "platform/registry.h"

namespace tulvo::platform {

// The operating system as the program reaches it: every part is a small interface that the
// real system implements and a test may replace with a fake (a file system of Windows paths,
// a process list, a registry, a failing disk). The program's operations take the parts they
// need from here; none of them calls the system any other way.
//
// It only refers to its parts, which must outlive it.
struct System {
  const FileSystem& files;
  const Registry& registry;
  const Processes& processes;
  const Opener& opener;
  const FolderPicker& folder_picker;
};

// The real operating system. Defined in the library tulvo_system, which alone links what the
// system's folder picker needs (GTK on Linux), so that only programs that may show it do.
System real_system();

}  // namespace tulvo::platform
