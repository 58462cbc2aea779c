/*
 * Joins each Steam library with steamapps\common\sbox and keeps the folders whose sbox.exe is a
 * regular file, in library order.
 */
#include "game/game_candidates.h"

#include <set>

#include "game/game_directory.h"
#include "game/steam_libraries.h"

namespace tulvo::game {

std::vector<GameCandidate> detect_game_candidates(const platform::System& system) {
  std::vector<GameCandidate> candidates;
  std::set<std::string> seen;
  for (const Path& library : list_steam_libraries(system)) {
    const Path folder = library.join("steamapps").join("common").join("sbox");
    if (!system.files.is_regular_file(folder.join("sbox.exe")))
      continue;
    std::string shown = display_path(system.files, folder);
    // Duplicates are judged by display text, not library key: two library spellings that
    // canonicalise to one folder give one candidate, the first.
    if (!seen.insert(shown).second)
      continue;
    candidates.push_back(GameCandidate{std::move(shown), library.lossy_text()});
  }
  return candidates;
}

}  // namespace tulvo::game
