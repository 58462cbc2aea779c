#include "game/game_candidates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fake_system.h"

namespace tulvo::game {
namespace {

using ::testing::ElementsAre;
using testing::FakeSystem;
using ::testing::IsEmpty;
using testing::joined;

class DetectGameCandidates : public ::testing::Test {
 protected:
  // SteamPath D:\Steam, whose library file names the folders.
  void libraries(std::initializer_list<std::string_view> named) {
    fake.registry.set_steam_text("SteamPath", "D:\\Steam");
    std::string file;
    for (std::string_view folder : named) {
      file += "\"path\" \"";
      for (char c : folder)
        file += c == '\\' ? std::string("\\\\") : std::string(1, c);
      file += "\"\n";
    }
    fake.files.add_file(joined("D:\\Steam", {"steamapps", "libraryfolders.vdf"}), file);
  }
  static std::string game_folder(std::string_view library) {
    return joined(library, {"steamapps", "common", "sbox"});
  }
  void install_game(std::string_view library) {
    fake.files.add_file(joined(game_folder(library), {"sbox.exe"}), "MZ");
  }

  FakeSystem fake;
};

TEST_F(DetectGameCandidates, IsEmptyWithoutLibrariesOrGames) {
  EXPECT_THAT(detect_game_candidates(fake.system()), IsEmpty());
  libraries({"E:\\Games"});
  EXPECT_THAT(detect_game_candidates(fake.system()), IsEmpty());
}

TEST_F(DetectGameCandidates, ListsEachLibrarysGameInLibraryOrder) {
  libraries({"F:\\Lib", "E:\\Games", "G:\\Empty"});
  install_game("E:\\Games");
  install_game("D:\\Steam");
  install_game("F:\\Lib");
  fake.files.set_canonical(game_folder("F:\\Lib"), "\\\\?\\F:\\Lib\\steamapps\\common\\sbox");
  EXPECT_THAT(detect_game_candidates(fake.system()),
              ElementsAre(GameCandidate{game_folder("D:\\Steam"), "D:\\Steam"},
                          GameCandidate{"F:\\Lib\\steamapps\\common\\sbox", "F:\\Lib"},
                          GameCandidate{game_folder("E:\\Games"), "E:\\Games"}));
}

TEST_F(DetectGameCandidates, GivesOneFolderReachedTwiceOnceFromTheEarlierLibrary) {
  // E:\Link leads to D:\Steam; E:\Games is named with and without a trailing separator.
  libraries({"E:\\Link", "E:\\Games", "E:\\Games\\"});
  for (const char* library : {"D:\\Steam", "E:\\Link", "E:\\Games", "E:\\Games\\"}) {
    install_game(library);
  }
  const std::string shown = "D:\\Steam\\steamapps\\common\\sbox";
  fake.files.set_canonical(game_folder("D:\\Steam"), "\\\\?\\" + shown);
  fake.files.set_canonical(game_folder("E:\\Link"), "\\\\?\\" + shown);
  fake.files.set_canonical(game_folder("E:\\Games"), "\\\\?\\E:\\Games\\steamapps\\common\\sbox");
  EXPECT_THAT(detect_game_candidates(fake.system()),
              ElementsAre(GameCandidate{shown, "D:\\Steam"},
                          GameCandidate{"E:\\Games\\steamapps\\common\\sbox", "E:\\Games"}));
}

TEST_F(DetectGameCandidates, NeedsARegularFileNamedSboxExe) {
  libraries({"E:\\Games"});
  fake.files.add_folder(joined(game_folder("D:\\Steam"), {"sbox.exe"}));
  fake.files.add_file(joined(game_folder("E:\\Games"), {"sbox.exe.bak"}), "MZ");
  EXPECT_THAT(detect_game_candidates(fake.system()), IsEmpty());
}

}  // namespace
}  // namespace tulvo::game
