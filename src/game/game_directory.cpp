#include "game/game_directory.h"

namespace tulvo::game {

Result<GameDirectory> check_game_directory(const platform::FileSystem& files,
                                           std::string_view folder_text) {
  Path folder = Path::from_text(folder_text);
  if (!files.is_regular_file(folder.join("sbox.exe"))) {
    return fail("В выбранной папке не найден sbox.exe");
  }
  return GameDirectory(std::move(folder));
}

std::string strip_extended_prefix(std::string text) {
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kExtended = "\\\\?\\";
  if (text.starts_with(kUnc))
    return "\\\\" + text.substr(kUnc.size());
  if (text.starts_with(kExtended))
    return text.substr(kExtended.size());
  return text;
}

std::string display_path(const platform::FileSystem& files, const Path& path) {
  auto resolved = files.canonical(path);
  return strip_extended_prefix(resolved ? resolved->lossy_text() : path.lossy_text());
}

}  // namespace tulvo::game
