/*
 * Gathers the small file operations the whole installation shares. write_file_atomically names its
 * temporary file with temporary_path_for, makes it anew, writes and flushes it, then renames it
 * over the target, and reports each step through write_error, flush_error or replace_error.
 * check_relative_path turns a bundle or state-file name into a "/" form that cannot leave the game
 * folder, and is_installer_name then tells whether that name would land on the installer's own
 * state or temporary files. The digest helpers give SHA-256 as lower-case hexadecimal, and
 * hold_game_folder takes the folder lock without waiting.
 */
#include "install/files.h"

#include "base/text.h"
#include "base/version.h"
#include "install/state_file.h"
#include "platform/sha256.h"

namespace tulvo::install {

Path temporary_path_for(const Path& target) {
  const std::string& text = target.native();
  std::size_t name_start = text.size();
  // Walks back to the last separator, so name_start is where the last component begins; with no
  // separator it reaches 0 and the whole text is the name.
  while (name_start > 0 && !platform::is_separator(text[name_start - 1]))
    --name_start;
  const std::string_view name = std::string_view(text).substr(name_start);

  // The extension is the text after the last "."; a name whose only "." is its first
  // character has none.
  const std::size_t dot = name.rfind('.');
  std::string temporary = text.substr(0, name_start);
  // Example: "mods/game.dat" gives "mods/game.tirnel-tmp" and "archive.tar.gz" gives
  // "archive.tar.tirnel-tmp", while ".config" and "readme" keep their whole name and give
  // ".config.tirnel-tmp" and "readme.tirnel-tmp".
  if (dot == std::string_view::npos || dot == 0) {
    temporary.append(name);
  } else {
    temporary.append(name.substr(0, dot));
  }
  temporary.append(".tirnel-tmp");
  return Path::from_native(std::move(temporary));
}

ErrorMessage write_error(const Path& temporary, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось записать {}: {}", {temporary.lossy_text(), cause.text()})};
}

ErrorMessage flush_error(const Path& temporary, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось сохранить {}: {}", {temporary.lossy_text(), cause.text()})};
}

ErrorMessage replace_error(const Path& target, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось заменить {}: {}", {target.lossy_text(), cause.text()})};
}

Result<void> write_file_atomically(const platform::FileSystem& files, const Path& target,
                                   std::string_view data) {
  const Path temporary = temporary_path_for(target);
  // Made anew, never opened through what had its name: a link, or a second name of another
  // file, left there would have the data written outside the target's folder.
  auto created = files.replace_with_new(temporary);
  if (!created)
    return std::unexpected(write_error(temporary, created.error()));
  // From here on a failure leaves no temporary file behind; the target keeps what it had.
  const auto abandon = [&](ErrorMessage error) {
    created->reset();  // closed first: Windows removes no name that is still open
    (void)files.remove_file(temporary);
    return std::unexpected(std::move(error));
  };
  platform::OutputFile& file = **created;
  if (auto written = file.write_all(data); !written)
    return abandon(write_error(temporary, written.error()));
  if (auto flushed = file.flush_to_disk(); !flushed)
    return abandon(flush_error(temporary, flushed.error()));
  // The data is on the device; a failing close can lose nothing more.
  (void)file.close();
  if (auto renamed = files.rename_replacing(temporary, target); !renamed)
    return abandon(replace_error(target, renamed.error()));
  return {};
}

Result<std::string> check_relative_path(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\')
      c = '/';
  }
  // The message quotes the name as given, before its backslashes were turned.
  const auto refuse = [&] { return fail(fill("Недопустимый путь в manifest: {}", {name})); };

  const bool is_ascii_letter = !slashed.empty() && ((slashed[0] >= 'A' && slashed[0] <= 'Z') ||
                                                    (slashed[0] >= 'a' && slashed[0] <= 'z'));
  // Only the first two characters are looked at, so "C:" and drive-relative names such as "c:foo"
  // are refused alike.
  if (is_ascii_letter && slashed.size() >= 2 && slashed[1] == ':')
    return refuse();  // a drive
  // After the turn, a share such as "\\server\share" starts with "/" just as "/etc" does.
  if (!slashed.empty() && slashed[0] == '/')
    return refuse();  // a root, a share, a device

  bool has_name = false;
  std::size_t start = 0;
  // The `<=` visits the text after the last "/" too. Example: "a//./b" has the names "a" and "b"
  // and passes, while "./." has none and is refused.
  while (start <= slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos)
      end = slashed.size();
    const std::string_view component = std::string_view(slashed).substr(start, end - start);
    // A ".." is refused anywhere, even where it would stay inside, as in "a/../b".
    if (component == "..")
      return refuse();
    if (!component.empty() && component != ".")
      has_name = true;
    start = end + 1;
  }
  if (!has_name)
    return refuse();
  return slashed;
}

std::string digest_hex(const platform::Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High nibble first: the byte 0xA7 gives "a7", so each byte of the digest gives two
    // characters.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::string sha256_hex(std::string_view data) {
  return digest_hex(platform::sha256(data));
}

bool digest_matches(std::string_view expected, std::string_view actual) {
  return equal_ignoring_ascii_case(expected, actual);
}

Path temp_bundle_path(const platform::FileSystem& files) {
  return files.temp_directory().join(std::string("tirnel-tulvo-") + APP_VERSION + ".zip");
}

Result<std::unique_ptr<platform::FolderLock>> hold_game_folder(const platform::FileSystem& files,
                                                               const Path& folder) {
  auto lock = files.try_lock_folder(folder);
  if (!lock) {
    return fail(
        fill("Не удалось заблокировать папку {}: {}", {folder.lossy_text(), lock.error().text()}));
  }
  // The attempt succeeded but came back with no lock: another holder has the folder, which is told
  // apart from a failure to try at all.
  if (!*lock)
    return fail("В этой папке уже идёт установка или удаление Tulvo");
  return *std::move(lock);
}

ErrorMessage create_folder_error(const platform::FolderError& cause) {
  return ErrorMessage{fill("Не удалось создать папку: {}", {cause.text()})};
}

namespace {

// A name as Windows reads it: without the dots and spaces at its end.
std::string_view without_trailing_dots_and_spaces(std::string_view name) {
  // Example: "name. ." reads as "name".
  while (!name.empty() && (name.back() == '.' || name.back() == ' '))
    name.remove_suffix(1);
  return name;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equal_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool is_installer_name(std::string_view relative) {
  bool first = true;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos)
      end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    // Empty and "." components are skipped, so "./" followed by the state file's name still counts
    // as the root's first name.
    if (component.empty() || component == ".")
      continue;
    const std::string_view name = without_trailing_dots_and_spaces(component);
    if (first && equal_ignoring_ascii_case(name, kStateFileName))
      return true;
    // Checked on every component at any depth, so a folder named like a temporary file is refused
    // as well as a file.
    if (ends_with_ignoring_ascii_case(name, "tirnel-tmp"))
      return true;
    first = false;
  }
  return false;
}

}  // namespace tulvo::install
