#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/sha256.h"

// The small file operations that the whole installation shares: atomic writes, bundle-relative
// names, digests and the temporary bundle.
namespace tulvo::install {

using platform::Path;

// The temporary file of an atomic write of `target`: in the target's folder, named as the
// target with its extension replaced by "tirnel-tmp" (or with ".tirnel-tmp" appended when the
// name has no extension).
Path temporary_path_for(const Path& target);

// Writes `data` to `target` so that the target is either replaced whole by the new contents or
// left as it was: through the temporary file, flushed to disk, then renamed over the target.
// Whatever had the temporary file's name (a left-over, a link) is removed first, and the
// temporary file made anew, so nothing is ever written through a link. The target's folder
// must exist. A failure removes the temporary file it made.
Result<void> write_file_atomically(const platform::FileSystem& files, const Path& target,
                                   std::string_view data);

// The texts of the atomic write's failures: "Не удалось записать {}: {}" (creating or writing
// the temporary file), "Не удалось сохранить {}: {}" (flushing it), "Не удалось заменить {}: {}"
// (renaming it over the target, or making that rename durable).
ErrorMessage write_error(const Path& temporary, const platform::OsError& cause);
ErrorMessage flush_error(const Path& temporary, const platform::OsError& cause);
ErrorMessage replace_error(const Path& target, const platform::OsError& cause);

// Accepts a name taken from the bundle or the state file that may be joined to the game
// folder, and gives it in "/" form (every "\" turned into "/", nothing else changed). Refuses
// a drive, a root, a ".." component and a name with no component other than "." with
// "Недопустимый путь в manifest: {}".
Result<std::string> check_relative_path(std::string_view name);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);
// A digest as 64 lower-case hexadecimal digits.
std::string digest_hex(const platform::Sha256Digest& digest);

// Whether a digest text from a manifest or a state file matches a computed one: same length,
// equal once the ASCII letters A to Z of both are taken as lower case.
bool digest_matches(std::string_view expected, std::string_view actual);

// Where the downloaded bundle is kept while it is installed: the user's temporary folder
// joined with "tirnel-tulvo-0.1.0.zip". It creates nothing.
Path temp_bundle_path(const platform::FileSystem& files);

// Holds the game folder for one installation or removal, against every other one in any
// process, for as long as the lock lives; taken without waiting. Another one under way fails
// with "В этой папке уже идёт установка или удаление Tulvo"; a lock that cannot be taken with
// "Не удалось заблокировать папку {}: {}" (the folder and the cause).
Result<std::unique_ptr<platform::FolderLock>> hold_game_folder(const platform::FileSystem& files,
                                                               const Path& folder);

// "Не удалось создать папку: {}" with the folder that could not be made and the cause:
// "{folder}: {cause}".
ErrorMessage create_folder_error(const platform::FolderError& cause);

// Whether a name in "/" form, as check_relative_path accepted it, would put a file where the
// installer keeps its own: the state file in the folder's root (or a folder in its place), or
// anything, file or folder, named like a temporary file, ending in "tirnel-tmp". Names are
// compared as Windows compares them: ASCII letters without case, trailing dots and spaces left
// out.
bool is_installer_name(std::string_view relative);

}  // namespace tulvo::install
