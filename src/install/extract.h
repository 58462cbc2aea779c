#pragma once

#include <vector>

#include "base/error.h"
#include "install/records.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tulvo::install {

// Unpacks the bundle archive into the game folder: every file entry, in archive order, is
// written atomically to the folder joined with its checked name and recorded with the digest of
// its contents. Directory entries are skipped; nothing is ever deleted. The first failure ends
// the work, and what was written before it stays.
Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  const platform::Path& archive_path,
                                                  const platform::Path& game_folder);

}  // namespace tulvo::install
