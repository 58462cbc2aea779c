/*
 * Assembles the real System by referring to each part's system implementation.
 */
#include "platform/system.h"

namespace tulvo::platform {

System real_system() {
  return System{system_file_system(), system_registry(), system_processes(), system_opener(),
                system_folder_picker()};
}

}  // namespace tulvo::platform
