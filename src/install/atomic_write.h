#pragma once

#include <string_view>

#include "base/error.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path.h"

// Whole files written so that their target is either replaced by the complete new contents or
// left as it was, and the texts of a failed write.
namespace tulvo::install {

// The temporary file of an atomic write of `target`: in the target's folder, named as the
// target with its extension replaced by "tirnel-tmp" (or with ".tirnel-tmp" appended when the
// name has no extension).
platform::Path temporary_path_for(const platform::Path& target);

// Writes `data` to `target` so that the target is either replaced whole by the new contents or
// left as it was: through the temporary file, flushed to disk, then renamed over the target.
// Whatever had the temporary file's name (a left-over, a link) is removed first, and the
// temporary file made anew, so nothing is ever written through a link. The target's folder
// must exist. A failure removes the temporary file it made.
Result<void> write_file_atomically(const platform::FileSystem& files, const platform::Path& target,
                                   std::string_view data);

// The texts of the atomic write's failures: "Не удалось записать {}: {}" (creating or writing
// the temporary file), "Не удалось сохранить {}: {}" (flushing it), "Не удалось заменить {}: {}"
// (renaming it over the target, or making that rename durable).
ErrorMessage write_error(const platform::Path& temporary, const platform::OsError& cause);
ErrorMessage flush_error(const platform::Path& temporary, const platform::OsError& cause);
ErrorMessage replace_error(const platform::Path& target, const platform::OsError& cause);

// "Не удалось создать папку: {}" with the folder that could not be made and the cause:
// "{folder}: {cause}".
ErrorMessage create_folder_error(const platform::FolderError& cause);

}  // namespace tulvo::install
