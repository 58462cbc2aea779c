#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "game/game_directory.h"
#include "http/client.h"
#include "install/records.h"
#include "platform/file.h"
#include "url/url.h"

// The installation of Tulvo into a game folder: the manifest and the bundle are downloaded,
// the bundle is checked against the manifest, unpacked into the folder and recorded in the
// state file.
namespace tulvo::install {

// The answer of a successful installation.
struct InstallResult {
  // The game folder exactly as the text its GameDirectory was made from.
  std::string gamePath;
  // The path of every file written, in archive order, names in "/" form.
  std::vector<std::string> installedFiles;

  friend bool operator==(const InstallResult&, const InstallResult&) = default;
};

// The `path` of each file, in the same order.
std::vector<std::string> installed_paths(const std::vector<InstalledFile>& files);

// Installs the bundle named by the manifest at `manifest_url` into the game folder. Every file of
// the bundle is written, whatever was installed before; the files written before a failure
// stay, and only the temporary bundle is deleted.
//
// The manifest's address comes parsed: the caller parsed (or resolved) it once, and it is not
// parsed again here. The manifest is requested from it, a relative bundle `url` resolves
// against it, and messages about the manifest name it as the download client does, by its
// serialization. The bundle's address is named in messages by its `url` exactly as the
// manifest wrote it when that is an absolute address on its own, else by the serialization
// of the resolved address (url::Reference).
//
// It holds the game folder for its whole course (another installation or removal there is
// refused), and waits for any other installation, in another folder, to be done with the
// temporary bundle. The bundle streams into that file while its size and digest are checked,
// and extraction reads it back through the same open file.
//
// `download_options` are the download client's settings, which only tests change (a test
// authority, a short idle time).
Result<InstallResult> install_bundle(const platform::FileSystem& files,
                                     const game::GameDirectory& game, const url::Url& manifest_url,
                                     const http::Options& download_options = {});

}  // namespace tulvo::install
