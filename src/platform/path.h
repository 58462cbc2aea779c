#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tulvo::platform {

// A file-system path, kept exactly as it was given: never normalised behind the caller's back.
//
// It holds the system's own form of the path as bytes: the raw bytes on POSIX, and on
// Windows the UTF-16 path in WTF-8 (UTF-8 that can also hold unpaired surrogates), so that
// every name the system can return round-trips unchanged.
class Path {
 public:
  Path() = default;

  // A path made from UTF-8 text, such as a folder text sent by the page.
  static Path from_text(std::string_view utf8) { return Path(std::string(utf8)); }
  // A path made from the system's own form (see above).
  static Path from_native(std::string native) { return Path(std::move(native)); }

  const std::string& native() const { return native_; }
  bool empty() const { return native_.empty(); }

  // The path as UTF-8 text, each sequence that has no UTF-8 form replaced by U+FFFD.
  std::string lossy_text() const;

  // The path joined with one relative name: the system's separator ("\" on Windows, "/" on
  // POSIX) between them, none when the path is empty, is a bare drive such as "C:" (Windows)
  // or already ends in "\" or "/".
  Path join(std::string_view name) const;

  // The path without its last component, or none when it has no component to remove (an
  // empty path, or a root).
  std::optional<Path> parent() const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  explicit Path(std::string native) : native_(std::move(native)) {}

  std::string native_;
};

// The separator that `Path::join` puts between a path and a name.
char preferred_separator();

// True for a separator of this system: "/" on POSIX, "\" and "/" on Windows.
bool is_separator(char c);

}  // namespace tulvo::platform
