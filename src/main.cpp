// Tirnel Tulvo's program entry: the launcher window with the command dispatcher as its only
// command handler. The program reads no argument, environment variable or file of its own.
#include "commands/dispatcher.h"
#include "shell/launcher.h"

int main() {
  tulvo::shell::run_launcher({.handler = &tulvo::commands::dispatch_command_once});
}
