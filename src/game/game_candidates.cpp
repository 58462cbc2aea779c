#include "game/game_candidates.h"

#include <set>

#include "game/steam_libraries.h"

namespace tulvo::game {

std::vector<GameCandidate> detect_game_candidates(const Environment& env) {
  std::vector<GameCandidate> candidates;
  std::set<std::string> seen;
  for (const Path& library : list_steam_libraries(env)) {
    const Path folder = library.join("steamapps").join("common").join("sbox");
    if (!env.files.is_regular_file(folder.join("sbox.exe")))
      continue;
    std::string shown = display_path(env, folder);
    if (!seen.insert(shown).second)
      continue;
    candidates.push_back(GameCandidate{std::move(shown), library.lossy_text()});
  }
  return candidates;
}

}  // namespace tulvo::game
