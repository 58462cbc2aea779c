#include "game/status.h"
#include "install/installation.h"

// Apart from the other operations of game/status.h: only this one asks the installation.
namespace tulvo::game {

GameStatus query_game_status(const Environment& env, const std::optional<Path>& game_folder) {
  GameStatus status;
  if (game_folder) {
    status.installedHash = install::verify_installation(*game_folder);
    status.path = display_path(env, *game_folder);
  }
  status.running = any_process_matches(env, "sbox.exe");
  status.installed = status.installedHash.has_value();
  return status;
}

}  // namespace tulvo::game
