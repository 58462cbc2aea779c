#pragma once

#include "commands/call.h"
#include "platform/system.h"

// The program's only command handler: selects one of the eleven commands (base/program_commands.h)
// by its exact name, reads its arguments from the call's payload, runs it and answers the call.
namespace tulvo::commands {

// True when the name is one of the eleven commands; the call has then been answered, resolved
// with the result as compact JSON or rejected with a JSON string. False for any other name: the
// call is released unanswered (the shell reports "Command {} not found"). The commands reach
// the operating system only through `system`.
bool dispatch_command(CommandCall call, const platform::System& system);

// The same with the real operating system (library tulvo_commands_system).
bool dispatch_command(CommandCall call);

// The by-value entry under which the shell may also invoke the handler; forwards the call to
// dispatch_command unchanged (library tulvo_commands_system).
bool dispatch_command_once(CommandCall call);

}  // namespace tulvo::commands
