/*
 * Tests how Steam library folders are found. It covers reading Steam's registry values, folding
 * paths into library keys, parsing libraryfolders.vdf lines, stepping through drive letters, and
 * the full list_steam_libraries listing. The listing begins with SteamPath and the folders named
 * in its library file. It then probes drive roots for a "Program Files (x86)\Steam" guess, whose
 * library file is also read, and later for "SteamLibrary" folders that hold steamapps. One entry
 * is kept per library key, in first-seen order. The fakes count file reads, so tests also check
 * which library files were read and how often.
 */
#include "game/steam_libraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/unicode.h"
#include "testing/fake_system.h"

namespace tulvo::game {
namespace {

using platform::RegistryType;
using ::testing::ElementsAre;
using testing::FakeRegistry;
using testing::FakeSystem;
using ::testing::IsEmpty;
using testing::joined;
using testing::texts;

// --- Registry values ---

std::string units(std::initializer_list<char16_t> list) {
  // Each UTF-16 unit becomes two bytes, low byte first, as registry text is stored. For example,
  // 0xD800 gives 0x00 then 0xD8.
  std::string bytes;
  for (char16_t unit : list) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The cases cover the following: all closing NULs are dropped, but an inner NUL is kept.
// REG_MULTI_SZ parts are joined by line feeds, an odd last byte is ignored, and unpaired
// surrogates become replacement characters. The DWORD, BINARY and QWORD types give no path.
TEST(ReadSteamRegistryValue, DecodesTheThreeTextTypesAndNothingElse) {
  struct Case {
    const char* what;
    RegistryType type;
    std::string data;
    std::optional<std::string> path;
  } const cases[] = {
      {"REG_SZ, slashes turned", RegistryType::kString,
       FakeRegistry::utf16le("d:/Games/Steam") + units({0}), "d:\\Games\\Steam"},
      {"not trimmed", RegistryType::kString, FakeRegistry::utf16le(" C:\\Steam ") + units({0}),
       " C:\\Steam "},
      {"every closing NUL removed", RegistryType::kString,
       FakeRegistry::utf16le("C:") + units({0, 0, 0}), "C:"},
      {"no closing NUL at all", RegistryType::kString, FakeRegistry::utf16le("C:\\S"), "C:\\S"},
      {"inner NUL of REG_SZ kept", RegistryType::kString, units({'a', 0, 'b', 0}),
       std::string("a\0b", 3)},
      {"REG_EXPAND_SZ not expanded", RegistryType::kExpandString,
       FakeRegistry::utf16le("%ProgramFiles%\\Steam") + units({0}), "%ProgramFiles%\\Steam"},
      {"REG_MULTI_SZ joined by line feeds", RegistryType::kMultiString,
       FakeRegistry::utf16le("C:/a") + units({0}) + FakeRegistry::utf16le("D:\\b") + units({0, 0}),
       "C:\\a\nD:\\b"},
      {"odd last byte ignored", RegistryType::kString, units({'C', ':'}) + "\x5C", "C:"},
      {"unpaired high surrogate", RegistryType::kString, units({0xD800, 'A', 0}),
       "\xEF\xBF\xBD"
       "A"},
      {"unpaired low surrogate at the end", RegistryType::kString, units({'A', 0xDC00}),
       "A\xEF\xBF\xBD"},
      {"surrogate pair", RegistryType::kString, units({0xD83C, 0xDFAE, 0}), "\xF0\x9F\x8E\xAE"},
      {"Cyrillic", RegistryType::kString, FakeRegistry::utf16le("C:/Игры") + units({0}),
       "C:\\Игры"},
      {"empty value", RegistryType::kString, "", ""},
      {"REG_DWORD", RegistryType::kDword, std::string("\x01\x00\x00\x00", 4), std::nullopt},
      {"REG_BINARY", RegistryType::kBinary, FakeRegistry::utf16le("C:\\Steam"), std::nullopt},
      {"REG_QWORD", RegistryType::kQword, std::string(8, '\0'), std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSystem fake;
    // Every case stores its value under Steam's own key.
    fake.registry.set("Software\\Valve\\Steam", "SteamPath", {c.type, c.data});
    const auto path = read_steam_registry_value(fake.system(), "SteamPath");
    // An ASSERT ends the whole test at the first case whose presence differs, before the value is
    // dereferenced.
    ASSERT_EQ(path.has_value(), c.path.has_value()) << c.what;
    if (path) {
      EXPECT_EQ(path->native(), *c.path) << c.what;
    }
  }
}

TEST(ReadSteamRegistryValue, ReadsOnlyTheNamedValueOfSteamsKey) {
  FakeSystem fake;
  fake.registry.set_steam_text("SteamExe", "C:/Steam/steam.exe");
  // The same value name stored under another key is ignored.
  fake.registry.set("Software\\Valve\\Other", "SteamPath",
                    {RegistryType::kString, FakeRegistry::utf16le("C:\\Other")});
  EXPECT_EQ(read_steam_registry_value(fake.system(), "SteamPath"), std::nullopt);
  EXPECT_EQ(read_steam_registry_value(fake.system(), "SteamExe"),
            Path::from_text("C:\\Steam\\steam.exe"));
}

// --- Library keys ---

bool is_ascii(std::string_view text) {
  // Treats a text as ASCII when every byte is below 0x80.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(LibraryKey, FoldsCaseAndSlashesOnly) {
  struct Case {
    std::string path, key;
  } const cases[] = {
      {"C:/Program Files (x86)/Steam", "c:\\program files (x86)\\steam"},
      {"D:\\STEAM\\", "d:\\steam\\"},  // a trailing separator stays
      {"ΟΔΟΣ\\ΟΔΟΣ", "οδος\\οδος"},    // final sigma at each word's end
      {"ΣΑΣ", "σας"},
      {"İ", "i\xCC\x87"},  // full mapping: one character becomes two
      {"STRAẞE", "straße"},
      {"\\\\?\\C:\\Steam", "\\\\?\\c:\\steam"},
  };
  // Beyond ASCII the keys need ICU's full case mapping, which a Windows without the system's
  // icu.dll (such as Wine) lacks.
  std::vector<std::string> need_icu;
  // Non-ASCII cases are collected and reported by the skip at the end instead of failing. The
  // ASCII cases still run without ICU.
  for (const auto& c : cases) {
    if (!platform::icu_available() && !is_ascii(c.path)) {
      need_icu.push_back(c.path);
      continue;
    }
    EXPECT_EQ(library_key(Path::from_text(c.path)), c.key) << c.path;
  }
  // An invalid byte becomes a replacement character in the key, and this check needs no ICU.
  EXPECT_EQ(library_key(Path::from_native("C:\\\xFFx")), "c:\\\xEF\xBF\xBDx");
  // The skip comes after every check that could run, so those results still count.
  if (!need_icu.empty()) {
    GTEST_SKIP() << "ICU unavailable (no system icu.dll), needed for the keys of "
                 << ::testing::PrintToString(need_icu);
  }
}

// --- Library file lines ---

TEST(ParseLibraryFoldersLine, TakesTheSecondQuotedPieceOfPathLines) {
  // A line is first trimmed of Unicode white space. A line with "path" quoted in lower case gives
  // its second non-blank quoted piece, and the label case shows that the position of "path" is not
  // checked. In the value, each pair of backslashes becomes one and a lone backslash stays. A
  // value without a closing quote runs to the line's end, and a missing or blank value gives
  // nothing.
  struct Case {
    std::string line;
    std::optional<std::string> folder;
  } const cases[] = {
      {"\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"", "D:\\SteamLibrary"},
      {"\"path\" \"D:\\\\Steam\"\r", "D:\\Steam"},
      {"\"path\"  \"D:\\\\My Games\"", "D:\\My Games"},
      {"\"path\" \"a\\\\\\\\b\"", "a\\\\b"},              // four backslashes give two
      {"\"path\" \"a\\\\\\b\"", "a\\\\b"},                // three give two
      {"\"path\" \"C:\\tools\\new\"", "C:\\tools\\new"},  // no other escapes
      {"\"path\" \"  spaced  \"", "  spaced  "},          // the value is not trimmed
      {"\"path\" \"D:\\\\Steam\" \"extra\"", "D:\\Steam"},
      {"\"path\" \"D:\\\\Open", "D:\\Open"},                         // no closing quote
      {"\"path\" \"D:\\\\Open\r", "D:\\Open"},                       // the line is trimmed first
      {"\u3000\"path\"\u00A0\"D:\\\\Open\u2029\u00A0", "D:\\Open"},  // Unicode white space
      {"\"label\" \"path\"", "path"},                                // the key is not examined
      {"\"path\"", std::nullopt},
      {"\"path\" \"\"", std::nullopt},
      {"\"path\" \" \t\"", std::nullopt},
      {"\"Path\" \"D:\\\\Steam\"", std::nullopt},
      {"\"PATH\" \"D:\\\\Steam\"", std::nullopt},
      {"\"label\" \"D:\\\\path\"", std::nullopt},
      {"\"libraryfolders\"", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto folder = parse_library_folders_line(c.line);
    ASSERT_EQ(folder.has_value(), c.folder.has_value()) << c.line;
    if (folder) {
      EXPECT_EQ(folder->native(), *c.folder) << c.line;
    }
  }
}

TEST(NextQuotedPiece, SkipsEmptyAndBlankPieces) {
  QuotedPieces pieces{"  \"a\" \"\" \"\t\" b \"c d\""};
  std::vector<std::string> got;
  // Pieces are the spans between consecutive quote marks, with empty and blank spans skipped. That
  // is why " b ", which lies between the closing quote of "\t" and the opening quote of "c d",
  // comes out as a piece.
  while (auto piece = next_quoted_piece(pieces))
    got.emplace_back(*piece);
  EXPECT_THAT(got, ElementsAre("a", " b ", "c d"));
  EXPECT_EQ(next_quoted_piece(pieces), std::nullopt);
}

// --- Drive roots ---

TEST(NextDriveRoot, YieldsTheFolderRootsOfTheRangeInOrder) {
  FakeSystem fake;
  for (const char* root : {"A:\\", "C:\\", "E:\\", "Z:\\"})
    fake.files.add_folder(root);
  // The range is inclusive, from B to E. Only C and E have folders, so exactly those two roots
  // come out.
  DriveLetters letters{'B', 'E'};
  EXPECT_EQ(next_drive_root(fake.system(), letters), Path::from_text("C:\\"));
  EXPECT_EQ(next_drive_root(fake.system(), letters), Path::from_text("E:\\"));
  EXPECT_EQ(next_drive_root(fake.system(), letters), std::nullopt);
  // Once the range is used up, it keeps answering with nothing.
  EXPECT_EQ(next_drive_root(fake.system(), letters), std::nullopt);
  // The full listing covers A to Z and returns only roots that are folders.
  EXPECT_THAT(texts(list_drive_roots(fake.system())), ElementsAre("A:\\", "C:\\", "E:\\", "Z:\\"));
}

// --- The listing ---

class ListSteamLibraries : public ::testing::Test {
 protected:
  // A Steam root with its steamapps folder and a library file naming the folders.
  void steam_root(std::string_view root, std::initializer_list<std::string_view> named) {
    std::string file = "\"libraryfolders\"\n{\n";
    int index = 0;
    for (std::string_view folder : named) {
      std::string escaped;
      for (char c : folder) {
        escaped.push_back(c);
        // Backslashes are doubled, as the parser expects in the library file. Each entry also
        // carries label and apps lines that the parser must pass over.
        if (c == '\\')
          escaped.push_back('\\');
      }
      file += "\t\"" + std::to_string(index++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escaped +
              "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"1\"\t\t\"2\"\n\t\t}\n\t}\n";
    }
    file += "}\n";
    // Only a root with a steamapps folder counts as a Steam root here.
    fake.files.add_folder(joined(root, {"steamapps"}));
    fake.files.add_file(library_file(root), file);
  }
  static std::string library_file(std::string_view root) {
    return joined(root, {"steamapps", "libraryfolders.vdf"});
  }
  std::vector<std::string> list() { return texts(list_steam_libraries(fake.system())); }

  FakeSystem fake;
};

TEST_F(ListSteamLibraries, IsEmptyWithoutSteamOrGuesses) {
  fake.files.add_folder("C:\\");
  // A SteamLibrary folder without steamapps is not taken as a library, so with no SteamPath
  // nothing is listed.
  fake.files.add_folder("C:\\SteamLibrary");  // without steamapps
  EXPECT_THAT(list(), IsEmpty());
}

TEST_F(ListSteamLibraries, FollowsSteamPathThenTheFirstDrivePass) {
  fake.registry.set_steam_text("SteamPath", "D:\\Steam");
  steam_root("D:\\Steam", {"C:\\Program Files (x86)\\Steam"});
  fake.files.add_folder("C:\\");
  steam_root(joined("C:\\", {"Program Files (x86)", "Steam"}), {"E:\\Games"});
  // The folders named by a library file are listed but not expanded, so X:\Never never appears.
  steam_root("E:\\Games", {"X:\\Never"});  // a named folder's own file is never read

  EXPECT_THAT(list(), ElementsAre("D:\\Steam", "C:\\Program Files (x86)\\Steam", "E:\\Games"));
  EXPECT_EQ(fake.files.reads(library_file("D:\\Steam")), 1);
  EXPECT_EQ(fake.files.reads(library_file("C:\\Program Files (x86)\\Steam")), 1);
  EXPECT_EQ(fake.files.reads(library_file("E:\\Games")), 0);
}

TEST_F(ListSteamLibraries, KeepsTheRegistrysFormOfOneFolder) {
  fake.registry.set_steam_text("SteamPath", "c:/games/steam");
  // All three forms share one library key, and the registry's form wins because SteamPath is
  // listed first.
  steam_root("c:\\games\\steam", {"C:\\Games\\Steam", "C:\\GAMES\\STEAM"});
  EXPECT_THAT(list(), ElementsAre("c:\\games\\steam"));
}

TEST_F(ListSteamLibraries, ReadsTheGuessOfTheSteamPathFolderAgain) {
  fake.registry.set_steam_text("SteamPath", "c:\\program files (x86)\\steam");
  fake.files.add_folder("C:\\");
  steam_root(joined("C:\\", {"Program Files (x86)", "Steam"}), {"X:\\Lib"});
  EXPECT_THAT(list(), ElementsAre("c:\\program files (x86)\\steam", "X:\\Lib"));
  // The drive guess shares its key with the SteamPath folder, so it is not listed twice. Its
  // library file is still read a second time, giving 2 reads.
  EXPECT_EQ(fake.files.reads(library_file("C:\\Program Files (x86)\\Steam")), 2);
}

TEST_F(ListSteamLibraries, ProbesDrivesAToZInBothPasses) {
  for (const char* root : {"A:\\", "D:\\", "F:\\", "Z:\\"})
    fake.files.add_folder(root);
  steam_root(joined("D:\\", {"Program Files (x86)", "Steam"}), {"E:\\Games"});
  fake.files.add_folder(joined("A:\\", {"SteamLibrary", "steamapps"}));
  fake.files.add_folder(joined("Z:\\", {"SteamLibrary", "steamapps"}));
  fake.files.add_folder(joined("F:\\", {"SteamLibrary"}));               // no steamapps
  fake.files.add_folder(joined("G:\\", {"SteamLibrary", "steamapps"}));  // G:\ is no folder
  EXPECT_THAT(list(), ElementsAre(joined("D:\\", {"Program Files (x86)", "Steam"}), "E:\\Games",
                                  "A:\\SteamLibrary", "Z:\\SteamLibrary"));
}

TEST_F(ListSteamLibraries, ListsASteamLibraryGuessAtItsLibraryFilePlace) {
  fake.registry.set_steam_text("SteamPath", "D:\\Steam");
  // The named "z:\steamlibrary" is listed in its own form and position. The later drive guess
  // Z:\SteamLibrary shares its key and is not added.
  steam_root("D:\\Steam", {"z:\\steamlibrary", "E:\\X"});
  fake.files.add_folder("Z:\\");
  fake.files.add_folder(joined("Z:\\", {"SteamLibrary", "steamapps"}));
  EXPECT_THAT(list(), ElementsAre("D:\\Steam", "z:\\steamlibrary", "E:\\X"));
}

TEST_F(ListSteamLibraries, TellsFoldersApartByLibraryKeyOnly) {
  fake.registry.set_steam_text("SteamPath", "D:\\Steam");
  steam_root("D:\\Steam",
             {"E:\\Games", "e:\\GAMES", "E:/Games", "E:\\Games\\", "E:\\Gämes", "E:\\GÄMES"});
  EXPECT_THAT(list(), ElementsAre("D:\\Steam", "E:\\Games", "E:\\Games\\", "E:\\Gämes"));
}

TEST_F(ListSteamLibraries, ReadsOnlyLibraryFilesInUtf8) {
  const std::string lines = "\"libraryfolders\"\n{\n\"0\"\n{\n\"path\" \"E:\\\\Games\"\n}\n}\n";
  std::string crlf;
  // Builds a copy of the lines with a carriage return before each line feed.
  for (char c : lines) {
    if (c == '\n')
      crlf.push_back('\r');
    crlf.push_back(c);
  }
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> listed;
  } const cases[] = {
      {"line feeds", lines, {"D:\\Steam", "E:\\Games"}},
      {"carriage returns and line feeds", crlf, {"D:\\Steam", "E:\\Games"}},
      {"no line feed at the end", "\"path\" \"E:\\\\Games\"", {"D:\\Steam", "E:\\Games"}},
      {"UTF-16", "\xFF\xFE" + FakeRegistry::utf16le(lines), {"D:\\Steam"}},
      {"invalid UTF-8", lines + "\"path\" \"F:\\\\\xC3\"\n", {"D:\\Steam"}},
      {"empty", "", {"D:\\Steam"}},
  };
  for (const auto& c : cases) {
    FakeSystem fresh;
    fresh.registry.set_steam_text("SteamPath", "D:\\Steam");
    fresh.files.add_file(library_file("D:\\Steam"), c.file);
    EXPECT_EQ(texts(list_steam_libraries(fresh.system())), c.listed) << c.what;
  }
}

TEST_F(ListSteamLibraries, KeepsASteamPathThatIsNoFolder) {
  // SteamPath is listed even though Q:\Gone does not exist, and the drive guesses are still added.
  fake.registry.set_steam_text("SteamPath", "Q:\\Gone");
  fake.files.add_folder("C:\\");
  fake.files.add_folder(joined("C:\\", {"SteamLibrary", "steamapps"}));
  EXPECT_THAT(list(), ElementsAre("Q:\\Gone", "C:\\SteamLibrary"));
}

TEST_F(ListSteamLibraries, TakesSteamPathOfTheTextTypesOnly) {
  fake.files.add_folder("C:\\");
  fake.files.add_folder(joined("C:\\", {"SteamLibrary", "steamapps"}));
  // REG_EXPAND_SZ is taken without expanding it, while a DWORD SteamPath is dropped altogether.
  fake.registry.set_steam_text("SteamPath", "%SteamDir%\\Steam", RegistryType::kExpandString);
  EXPECT_THAT(list(), ElementsAre("%SteamDir%\\Steam", "C:\\SteamLibrary"));
  fake.registry.set("Software\\Valve\\Steam", "SteamPath",
                    {RegistryType::kDword, std::string("\x01\x00\x00\x00", 4)});
  EXPECT_THAT(list(), ElementsAre("C:\\SteamLibrary"));
}

}  // namespace
}  // namespace tulvo::game
