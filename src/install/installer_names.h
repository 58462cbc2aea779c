#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/path.h"

// The names the installer keeps for its own files: the state file, the temporary files of its
// atomic writes, the temporary bundle.
namespace tulvo::install {

// The state file's name, directly in the game folder.
inline constexpr char kStateFileName[] = ".tirnel-tulvo.json";

// The extension of a temporary file, in place of its target's.
inline constexpr char kTemporaryExtension[] = "tirnel-tmp";

// Where the downloaded bundle is kept while it is installed: the user's temporary folder
// joined with "tirnel-tulvo-0.1.0.zip". It creates nothing.
platform::Path temp_bundle_path(const platform::FileSystem& files);

// Whether a name in "/" form, as check_relative_path accepted it, would put a file where the
// installer keeps its own: the state file in the folder's root (or a folder in its place), or
// anything, file or folder, named like a temporary file, ending in "tirnel-tmp". Names are
// compared as Windows compares them: ASCII letters without case, trailing dots and spaces left
// out.
bool is_installer_name(std::string_view relative);

}  // namespace tulvo::install
