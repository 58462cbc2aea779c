#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

namespace tulvo::game {

// One s&box folder found in a Steam library.
struct GameCandidate {
  // The display text of "<library>\steamapps\common\sbox".
  std::string path;
  // The library folder it was found in, as lossy text, unchanged from the library list.
  std::string source;

  friend bool operator==(const GameCandidate&, const GameCandidate&) = default;
};

// The s&box folders of the Steam libraries (a folder counts when its "sbox.exe" is a regular
// file), in library order; a folder whose display text an earlier library already gave is
// left out. Never fails; an empty list is a normal answer.
std::vector<GameCandidate> detect_game_candidates(const platform::System& system);

}  // namespace tulvo::game
