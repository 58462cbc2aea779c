#include "commands/dispatcher.h"
#include "platform/system.h"

// The dispatcher with the real operating system. Kept out of tulvo_commands so that only the
// programs that may show the folder dialog link the system's folder picker.
namespace tulvo::commands {

bool dispatch_command(CommandCall call) {
  return dispatch_command(std::move(call), platform::real_system());
}

bool dispatch_command_once(CommandCall call) {
  return dispatch_command(std::move(call));
}

}  // namespace tulvo::commands
