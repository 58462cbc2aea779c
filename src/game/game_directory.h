#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::game {

using platform::Path;

// A game folder whose "sbox.exe" was a regular file when the folder was tested. Only
// check_game_directory makes one; installation, removal and the direct start of the game take
// a folder only in this form.
class GameDirectory {
 public:
  // The folder exactly as the text it was made from: not trimmed, not made absolute.
  const Path& path() const { return path_; }

 private:
  explicit GameDirectory(Path path) : path_(std::move(path)) {}
  friend Result<GameDirectory> check_game_directory(const platform::FileSystem& files,
                                                    std::string_view folder_text);

  Path path_;
};

// Tests the folder text that the page sent, unchanged: the folder joined with "sbox.exe" must
// name a regular file (links followed). Otherwise "В выбранной папке не найден sbox.exe", or,
// for a path too long for the system, "Путь к папке игры слишком длинный: {}" with the system's
// error.
Result<GameDirectory> check_game_directory(const platform::FileSystem& files,
                                           std::string_view folder_text);

// The text in which a folder is shown to the page: its canonical form (or the path unchanged
// when that cannot be had) as lossy text, without the "\\?\" prefix; a network folder is shown
// in its usual "\\server\share" form.
std::string display_path(const platform::FileSystem& files, const Path& path);

// The display text of an already canonical (or unchanged) path text: "\\?\UNC\" becomes "\\"
// and "\\?\" is removed; nothing else changes.
std::string strip_extended_prefix(std::string text);

}  // namespace tulvo::game
