#pragma once

#include <memory>
#include <vector>

#include "base/error.h"
#include "install/records.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::install {

// Unpacks the bundle archive into the game folder: every file entry, in archive order, is
// written atomically to the folder joined with its checked name and recorded with the digest of
// its contents. Directory entries are skipped; nothing is ever deleted. The first failure ends
// the work, and what was written before it stays; the failed write leaves no temporary file.
//
// Before anything is written, a bundle with an entry named like the installer's own files (the
// state file, a temporary file; see is_installer_name) is refused.
//
// The files' flushes overlap (see WriteBatch): once it succeeds, every file listed is on the
// device under its name, which is what a state file written afterwards needs.
Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  const platform::Path& archive_path,
                                                  const platform::Path& game_folder);

// The same over an archive already open (read from its start); the archive file's own texts
// ("Не удалось открыть tulvo bundle: {}") are then the caller's.
Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  std::unique_ptr<platform::InputFile> archive,
                                                  const platform::Path& game_folder);

}  // namespace tulvo::install
