// Extraction into game folders named the ways Windows names folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/digest.h"
#include "install/extract.h"
#include "testing/os_errors.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace tulvo::install {
namespace {

using ::testing::ElementsAre;
namespace os_errors = tulvo::testing::os_errors;

// Builds the path from a u8string, so the bytes are read as UTF-8 rather than in the narrow code
// page std::filesystem would otherwise use on Windows.
std::filesystem::path fs_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Turns every backslash into a slash, so "C:\t\game" becomes "C:/t/game".
std::string with_forward_slashes(std::string text) {
  for (char& c : text) {
    if (c == '\\')
      c = '/';
  }
  return text;
}

// One spelling of a game folder: label names it in the failure trace and folder is the exact text
// passed to extraction.
struct FolderForm {
  std::string label;
  std::string folder;  // the game folder's text as the page would send it
};

class ExtractWin : public ::testing::Test {
 protected:
  ExtractWin() {
    // The archive has one backslash-named entry, one slash-named and one top-level entry. Every
    // form must report all three with slashes.
    dir_.write("bundle.zip", tulvo::testing::libzip_archive(
                                 {{"sub\\a.txt", "a"}, {"b/c.txt", "c"}, {"top.txt", "top"}}));
    // The first four forms spell this one folder.
    const std::string game = dir_.path("game").native();
    forms_ = {
        {"backslashes", game},
        {"forward slashes", with_forward_slashes(game)},
        {"a separator at the end", game + "\\"},
        {"the extended prefix", "\\\\?\\" + game},
    };
    // A folder outside the Wine prefix, on the drive that shows the build machine's root
    // (scripts/test-windows.sh names one).
    if (const char* z_folder = std::getenv("TULVO_TEST_Z_FOLDER"); z_folder != nullptr) {
      // This folder lies outside the TempDir, so the destructor has to remove it itself.
      z_game_ = fs_path(z_folder) / ("game-" + std::to_string(std::rand()));
      forms_.push_back({"a Z: folder of the Wine prefix", z_game_->string()});
    }
  }
  ~ExtractWin() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (z_game_)
      std::filesystem::remove_all(*z_game_, ignored);
  }

  tulvo::testing::TempDir dir_;
  std::vector<FolderForm> forms_;
  std::optional<std::filesystem::path> z_game_;
};

TEST_F(ExtractWin, WritesBelowTheFolderWhateverItsForm) {
  for (const FolderForm& form : forms_) {
    SCOPED_TRACE(form.label + ": " + form.folder);
    // Several forms spell the same folder, so it is emptied first. Otherwise files from an earlier
    // form would satisfy the checks below.
    std::filesystem::remove_all(fs_path(form.folder));
    std::filesystem::create_directories(fs_path(form.folder));
    auto result = extract_bundle(platform::system_file_system(), dir_.path("bundle.zip"),
                                 platform::Path::from_native(form.folder));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_THAT(*result, ElementsAre(InstalledFile{"sub/a.txt", sha256_hex("a")},
                                     InstalledFile{"b/c.txt", sha256_hex("c")},
                                     InstalledFile{"top.txt", sha256_hex("top")}));
    const std::filesystem::path written = fs_path(form.folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(written / "sub" / "a.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(written / "b" / "c.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(written / "top.txt"));
  }
}

TEST_F(ExtractWin, NamesTargetsAsTheFolderTextABackslashAndTheSlashedName) {
  for (const FolderForm& form : forms_) {
    SCOPED_TRACE(form.label + ": " + form.folder);
    std::filesystem::remove_all(fs_path(form.folder));
    // A non-empty folder where "b/c.txt" would go makes replacing that file fail.
    std::filesystem::create_directories(fs_path(form.folder) / "b" / "c.txt" / "inside");
    auto result = extract_bundle(platform::system_file_system(), dir_.path("bundle.zip"),
                                 platform::Path::from_native(form.folder));
    ASSERT_FALSE(result);
    // A backslash is added only when the folder text lacks a trailing separator. Both "C:\t\game"
    // and "C:\t\game\" give "C:\t\game\b/c.txt", and the entry name keeps its slash.
    const bool ends_in_separator = form.folder.ends_with('\\') || form.folder.ends_with('/');
    EXPECT_EQ(result.error().text, "Не удалось заменить " + form.folder +
                                       (ends_in_separator ? "" : "\\") +
                                       "b/c.txt: " + os_errors::folder_in_the_way());
  }
}

}  // namespace
}  // namespace tulvo::install
