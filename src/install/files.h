#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path.h"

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
// The target's folder must exist. Nothing is removed on failure.
Result<void> write_file_atomically(const platform::FileSystem& files, const Path& target,
                                   std::string_view data);

// Accepts a name taken from the bundle or the state file that may be joined to the game
// folder, and gives it in "/" form (every "\" turned into "/", nothing else changed). Refuses
// a drive, a root, a ".." component and a name with no component other than "." with
// "Недопустимый путь в manifest: {}".
Result<std::string> check_relative_path(std::string_view name);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

// Whether a digest text from a manifest or a state file matches a computed one: same length,
// equal once the ASCII letters A to Z of both are taken as lower case.
bool digest_matches(std::string_view expected, std::string_view actual);

// Where the downloaded bundle is kept while it is installed: the user's temporary folder
// joined with "tirnel-tulvo-0.1.0.zip". It creates nothing.
Path temp_bundle_path(const platform::FileSystem& files);

// "Не удалось создать папку: {}" with the cause's text.
ErrorMessage create_folder_error(const platform::OsError& cause);

}  // namespace tulvo::install
