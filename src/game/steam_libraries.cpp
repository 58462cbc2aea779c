/*
 * Lists Steam library folders from three sources: the registry's SteamPath, each drive's Program
 * Files (x86)\Steam, both with the folders their libraryfolders.vdf names, and each drive's
 * SteamLibrary. Every source passes through add_library_root with one LibraryKeySet, so the first
 * spelling of a library wins and later sources add only new keys. Registry values are decoded from
 * little-endian UTF-16 bytes into UTF-8.
 */
#include "game/steam_libraries.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "platform/unicode.h"

namespace tulvo::game {

using platform::RegistryType;
using platform::RegistryValue;

std::optional<std::string> decode_registry_text(const RegistryValue& value) {
  if (value.type != RegistryType::kString && value.type != RegistryType::kExpandString &&
      value.type != RegistryType::kMultiString) {
    return std::nullopt;
  }
  const std::string& data = value.data;
  std::u16string units;
  units.reserve(data.size() / 2);
  // Bytes pair low then high: 0x43 0x00 gives u'C'. With five bytes, i takes 0 and 2, so the fifth
  // byte is skipped.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {  // an odd last byte is left out
    units.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(data[i]) |
                                          (static_cast<std::uint8_t>(data[i + 1]) << 8)));
  }
  // Trailing NULs go before the multi-string replacement: "a\0b\0\0" becomes "a\nb", with no line
  // feed at the end.
  while (!units.empty() && units.back() == u'\0')
    units.pop_back();
  if (value.type == RegistryType::kMultiString)
    std::ranges::replace(units, u'\0', u'\n');
  return utf16_to_utf8_lossy(units);
}

std::optional<Path> read_steam_registry_value(const platform::System& system,
                                              std::string_view name) {
  const auto value = system.registry.read_current_user_value(kSteamRegistryKey, name);
  if (!value)
    return std::nullopt;
  auto text = decode_registry_text(*value);
  if (!text)
    return std::nullopt;
  // Only "/" is rewritten; an expandable value keeps its variable references as written.
  std::ranges::replace(*text, '/', '\\');
  return Path::from_text(*text);
}

// --- Library keys ---

std::string library_key(const Path& folder) {
  std::string text = folder.lossy_text();
  std::ranges::replace(text, '/', '\\');
  // The standard library maps single characters only; the keys need the full mapping (ICU).
  return platform::to_lower_full(text);
}

void add_library_root(std::vector<Path>& libraries, LibraryKeySet& keys, const Path& folder) {
  // insert leaves an existing key alone and its second tells whether the key was new, so each key
  // appends at most one folder.
  if (keys.insert(library_key(folder)).second)
    libraries.push_back(folder);
}

// --- Library files ---

void scan_steam_root(const platform::System& system, std::vector<Path>& libraries,
                     LibraryKeySet& keys, const Path& root) {
  // The root is added before the file is read, so a root with no readable or valid library file is
  // still listed.
  add_library_root(libraries, keys, root);
  std::vector<Path> named;
  {
    const auto text =
        system.files.read_whole_file(root.join("steamapps").join("libraryfolders.vdf"));
    if (!text || !is_valid_utf8(*text))
      return;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      // With no line feed left, the rest of the text is the last line, so a final line without one
      // is still parsed.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (auto folder = parse_library_folders_line(line))
        named.push_back(std::move(*folder));
    }
  }
  for (const Path& folder : named)
    add_library_root(libraries, keys, folder);
}

std::optional<std::string_view> next_quoted_piece(QuotedPieces& pieces) {
  while (!pieces.done) {
    const std::size_t quote = pieces.rest.find('"');
    const std::string_view piece = pieces.rest.substr(0, quote);
    if (quote == std::string_view::npos) {
      pieces.rest = {};
      pieces.done = true;
    } else {
      pieces.rest.remove_prefix(quote + 1);
    }
    // For the trimmed line "path"<tab><tab>"D:\\Games", the pieces are empty (skipped), path, the
    // tabs (skipped), then D:\\Games; the caller takes the first as the key and the second as the
    // folder.
    if (!is_blank(piece))
      return piece;
  }
  return std::nullopt;
}

std::optional<Path> parse_library_folders_line(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  if (trimmed.find("\"path\"") == std::string_view::npos)
    return std::nullopt;
  QuotedPieces pieces{trimmed};
  if (!next_quoted_piece(pieces))
    return std::nullopt;  // the key, not examined further
  const auto value = next_quoted_piece(pieces);
  if (!value)
    return std::nullopt;
  std::string folder;
  folder.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    folder.push_back((*value)[i]);
    // A doubled backslash gives one: D:\\Games becomes D:\Games. A lone backslash stays, and three
    // in a row become two.
    if ((*value)[i] == '\\' && i + 1 < value->size() && (*value)[i + 1] == '\\')
      ++i;
  }
  return Path::from_text(folder);
}

// --- Drive guesses ---

std::optional<Path> next_drive_root(const platform::System& system, DriveLetters& letters) {
  while (letters.next <= letters.last) {
    // The letter is used up before its probe, so the next call resumes after a found root and the
    // range is walked only once.
    const char letter = letters.next++;
    Path root = Path::from_text(fill("{}:\\", {std::string_view(&letter, 1)}));
    if (system.files.is_directory(root))
      return root;
  }
  return std::nullopt;
}

std::vector<Path> list_drive_roots(const platform::System& system) {
  std::vector<Path> roots;
  DriveLetters letters;
  while (auto root = next_drive_root(system, letters))
    roots.push_back(std::move(*root));
  return roots;
}

std::vector<Path> guess_program_files_steam(const platform::System& system,
                                            const std::vector<Path>& drive_roots) {
  std::vector<Path> guesses;
  for (const Path& root : drive_roots) {
    Path guess = root.join("Program Files (x86)").join("Steam");
    if (system.files.is_directory(guess.join("steamapps")))
      guesses.push_back(std::move(guess));
  }
  return guesses;
}

std::vector<Path> guess_steam_library_folder(const platform::System& system,
                                             const std::vector<Path>& drive_roots) {
  std::vector<Path> guesses;
  for (const Path& root : drive_roots) {
    Path guess = root.join("SteamLibrary");
    if (system.files.is_directory(guess.join("steamapps")))
      guesses.push_back(std::move(guess));
  }
  return guesses;
}

// --- The listing ---

std::vector<Path> list_steam_libraries(const platform::System& system) {
  std::vector<Path> libraries;
  LibraryKeySet keys;
  if (auto steam_path = read_steam_registry_value(system, "SteamPath")) {
    scan_steam_root(system, libraries, keys, *steam_path);
  }
  // Program Files guesses are scanned like SteamPath, their library files read; the SteamLibrary
  // guesses below are only added, their files never read.
  for (const Path& root : guess_program_files_steam(system, list_drive_roots(system))) {
    scan_steam_root(system, libraries, keys, root);
  }
  for (const Path& folder : guess_steam_library_folder(system, list_drive_roots(system))) {
    add_library_root(libraries, keys, folder);
  }
  return libraries;
}

}  // namespace tulvo::game
