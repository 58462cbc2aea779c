#include "game/game_directory.h"

#include "base/text.h"

namespace tulvo::game {

Result<GameDirectory> check_game_directory(const platform::FileSystem& files,
                                           std::string_view folder_text) {
  Path folder = Path::from_text(folder_text);
  const auto kind = files.kind(folder.join("sbox.exe"));
  // A folder text that the system cannot even take is told as such: that sbox.exe is not
  // there would send the user looking for the wrong fault.
  if (!kind && kind.error().is_name_too_long())
    return fail(fill("Путь к папке игры слишком длинный: {}", {kind.error().text()}));
  if (!kind || *kind != platform::FileKind::kFile)
    return fail("В выбранной папке не найден sbox.exe");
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
