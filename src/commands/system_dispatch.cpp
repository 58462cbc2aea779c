#include "commands/dispatcher.h"
#include "commands/services.h"
#include "game/environment.h"
#include "platform/folder_picker.h"

// The dispatcher with the real operating system. Kept out of tulvo_commands so that only the
// programs that may show the folder dialog link the system's folder picker.
namespace tulvo::commands {

Services system_services() {
  return Services{game::system_environment(), platform::system_folder_picker()};
}

bool dispatch_command(CommandCall call) {
  return dispatch_command(std::move(call), system_services());
}

bool dispatch_command_once(CommandCall call) {
  return dispatch_command(std::move(call));
}

}  // namespace tulvo::commands
