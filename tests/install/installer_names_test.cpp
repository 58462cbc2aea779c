#include "install/installer_names.h"

#include <gtest/gtest.h>

#include "platform/file.h"

namespace tulvo::install {
namespace {

using platform::Path;

TEST(IsInstallerName, NamesTheStateFileAndTemporaryFilesAsWindowsReadsThem) {
  struct Case {
    const char* name;
    bool reserved;
  } const cases[] = {
      {".tirnel-tulvo.json", true},
      {"./.tirnel-tulvo.json", true},
      {".//.tirnel-tulvo.json", true},
      {".TIRNEL-Tulvo.JSON", true},
      {".tirnel-tulvo.json. .", true},          // Windows drops trailing dots and spaces
      {".tirnel-tulvo.json/inside.txt", true},  // a folder in the state file's place
      {"sub/.tirnel-tulvo.json", false},        // only the game folder's own is the state file
      {"a.tirnel-tulvo.json", false},
      {".tirnel-tulvo.jso", false},
      {"game.tirnel-tmp", true},
      {"sub/readme.TIRNEL-TMP", true},
      {"game.tirnel-tmp.", true},
      {"tirnel-tmp", true},
      {"x.tirnel-tmp/file.txt", true},  // a folder named like a temporary file
      {"game.tirnel-tmp.dll", false},
      {"tirnel-tmp-notes.txt", false},
      {"addons/game.dll", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_installer_name(c.name), c.reserved) << c.name;
}

TEST(TempBundlePath, IsTheVersionedNameInTheTemporaryFolder) {
  const Path path = temp_bundle_path(platform::system_file_system());
  EXPECT_EQ(path, platform::system_file_system().temp_directory().join("tirnel-tulvo-0.1.0.zip"));
  EXPECT_EQ(temp_bundle_path(platform::system_file_system()), path);
}

}  // namespace
}  // namespace tulvo::install
