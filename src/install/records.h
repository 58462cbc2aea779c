#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The records of a Tulvo installation: what the manifest says is to be installed, and what the
// state file says was installed.
namespace tulvo::install {

// The bundle named by the manifest.
struct TulvoBundle {
  std::string url;     // absolute, or relative to the manifest's address
  std::string sha256;  // expected digest as hexadecimal text, compared without letter case
  std::uint64_t size = 0;

  friend bool operator==(const TulvoBundle&, const TulvoBundle&) = default;
};

// The manifest document.
struct TulvoManifest {
  TulvoBundle bundle;

  friend bool operator==(const TulvoManifest&, const TulvoManifest&) = default;
};

// One installed file.
struct InstalledFile {
  std::string path;    // relative to the game folder, "/" separated
  std::string sha256;  // digest of the bytes written, 64 lower-case hexadecimal digits

  friend bool operator==(const InstalledFile&, const InstalledFile&) = default;
};

// The content of the state file ".tirnel-tulvo.json".
struct InstallState {
  std::string bundleSha256;  // the manifest's sha256 exactly as written there
  std::vector<InstalledFile> files;

  friend bool operator==(const InstallState&, const InstallState&) = default;
};

}  // namespace tulvo::install
