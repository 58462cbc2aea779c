#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "platform/registry.h"
#include "platform/system.h"

// Steam's registry values and the list of Steam library folders in which the game is looked
// for. Discovery only reads, keeps nothing between calls and never reports an error: every
// problem makes a source give fewer folders or none.
namespace tulvo::game {

using platform::Path;

// Steam's key under HKEY_CURRENT_USER.
inline constexpr std::string_view kSteamRegistryKey = "Software\\Valve\\Steam";

// The text of a registry value of type REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ:
// the bytes as UTF-16 code units (an odd last byte ignored, unpaired surrogates as U+FFFD),
// without the NULs at the end; inside a REG_MULTI_SZ each NUL becomes a line feed. None for
// any other type.
std::optional<std::string> decode_registry_text(const platform::RegistryValue& value);

// The value `name` of Steam's key as a path, every "/" turned into "\"; nothing else changed
// (no trimming, no expansion, no test that it exists). None when the key or the value cannot
// be read or the value has another type.
std::optional<Path> read_steam_registry_value(const platform::System& system,
                                              std::string_view name);

// The Steam library folders, in the order in which each was first found, without two of the
// same library key:
//   1. the SteamPath folder and the folders its library file names;
//   2. for each drive A to Z, "Program Files (x86)\Steam" when it holds "steamapps", and the
//      folders its library file names;
//   3. for each drive A to Z, "SteamLibrary" when it holds "steamapps".
// Each folder is written as the source that first found it wrote it.
std::vector<Path> list_steam_libraries(const platform::System& system);

// --- The steps of the listing ---

// The library keys taken so far by one listing, ordered by their bytes.
using LibraryKeySet = std::set<std::string>;

// The text by which two folders count as one library: the path's lossy text with every "/"
// turned into "\", in lower case by the Unicode default full case mapping (final sigma
// included). Nothing else is normalised.
std::string library_key(const Path& folder);

// Appends the folder, unchanged, unless its library key is in `keys`; takes the key either way.
void add_library_root(std::vector<Path>& libraries, LibraryKeySet& keys, const Path& folder);

// Adds the Steam root, then every folder its "steamapps\libraryfolders.vdf" names, untested.
// The file is read even when the root was listed before; a file that cannot be read or is not
// valid UTF-8 gives nothing beyond the root.
void scan_steam_root(const platform::System& system, std::vector<Path>& libraries,
                     LibraryKeySet& keys, const Path& root);

// The library folder that one line of a library file names: a line holding `"path"` (in this
// case), cut at its double quotes, whose second piece that is not blank is the folder with each
// doubled backslash made single. None for every other line.
std::optional<Path> parse_library_folders_line(std::string_view line);

// A line being cut at its double quotes.
struct QuotedPieces {
  std::string_view rest;
  bool done = false;
};

// The next piece of the line up to a double quote (or its end), skipping pieces that are empty
// or only white space; none when the line is used up.
std::optional<std::string_view> next_quoted_piece(QuotedPieces& pieces);

// The drive letters still to be probed, both ends included.
struct DriveLetters {
  char next = 'A';
  char last = 'Z';
};

// The next drive root of the range ("C:\" and so on) that is a folder, or none when the range
// is used up.
std::optional<Path> next_drive_root(const platform::System& system, DriveLetters& letters);

// Every drive root from A to Z that is a folder, in order.
std::vector<Path> list_drive_roots(const platform::System& system);

// "Program Files (x86)\Steam" on each root, where it holds a "steamapps" folder.
std::vector<Path> guess_program_files_steam(const platform::System& system,
                                            const std::vector<Path>& drive_roots);

// "SteamLibrary" on each root, where it holds a "steamapps" folder.
std::vector<Path> guess_steam_library_folder(const platform::System& system,
                                             const std::vector<Path>& drive_roots);

}  // namespace tulvo::game
