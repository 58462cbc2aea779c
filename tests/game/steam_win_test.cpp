// Steam discovery and status on the real system: values written into Steam's registry key and
// folders on a real drive letter, read through the system environment. Steam's own values are
// put back as they were afterwards. The drive test needs an empty drive of its own, which
// scripts/test-windows.sh adds to its Wine prefix and names in TULVO_TEST_STEAM_DRIVE.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/status.h"
#include "game/steam_libraries.h"
#include "testing/fake_system.h"
#include "testing/temp_dir.h"

namespace tulvo::game {
namespace {

using namespace std::literals;
using ::testing::ElementsAre;
using tulvo::testing::TempDir;

constexpr const wchar_t* kSteamKey = L"Software\\Valve\\Steam";

std::string bytes_of(std::u16string_view units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

std::wstring wide(std::string_view ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// A folder with nothing in it. (The standard library's directory listing takes an empty drive
// root, which lacks the "." and ".." entries of other folders, for a missing one.)
bool is_empty_folder(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(wide(folder + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool empty = true;
  do {
    const std::wstring_view name = found.cFileName;
    empty = empty && (name == L"." || name == L"..");
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return empty;
}

// Steam's key, opened for writing (made when missing). Every value the test writes is
// recorded as it was before and put back (or removed) when the test ends; a key the test made
// is removed again.
class SteamKey : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSteamKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &key_, &disposition),
              ERROR_SUCCESS);
    made_key_ = disposition == REG_CREATED_NEW_KEY;
  }

  void TearDown() override {
    for (const Saved& saved : saved_) {
      if (saved.type) {
        RegSetValueExW(key_, saved.name.c_str(), 0, *saved.type,
                       reinterpret_cast<const BYTE*>(saved.data.data()),
                       static_cast<DWORD>(saved.data.size()));
      } else {
        RegDeleteValueW(key_, saved.name.c_str());
      }
    }
    RegCloseKey(key_);
    if (made_key_)
      RegDeleteKeyW(HKEY_CURRENT_USER, kSteamKey);  // only when nothing else went into it
  }

  void set(std::string_view name, DWORD type, const std::string& bytes) {
    save(name);
    ASSERT_EQ(RegSetValueExW(key_, wide(name).c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS)
        << name;
  }

  void remove(std::string_view name) {
    save(name);
    RegDeleteValueW(key_, wide(name).c_str());
  }

 private:
  struct Saved {
    std::wstring name;
    std::optional<DWORD> type;  // none when there was no such value
    std::string data;
  };

  void save(std::string_view name) {
    Saved saved{wide(name), std::nullopt, {}};
    for (const Saved& earlier : saved_) {
      if (earlier.name == saved.name)
        return;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key_, saved.name.c_str(), nullptr, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved.data.resize(size);
      if (RegQueryValueExW(key_, saved.name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(saved.data.data()), &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        saved.type = type;
      }
    }
    saved_.push_back(std::move(saved));
  }

  HKEY key_ = nullptr;
  bool made_key_ = false;
  std::vector<Saved> saved_;
};

// --- Registry values ---

using ReadSteamRegistryValueWin = SteamKey;

TEST_F(ReadSteamRegistryValueWin, DecodesTheTextTypesAndRefusesTheOthers) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
    std::optional<std::string> path;
  } const cases[] = {
      {"TulvoTest SZ", REG_SZ, bytes_of(u"d:/Games/Steam\0"sv), "d:\\Games\\Steam"},
      {"TulvoTest SZ Cyrillic", REG_SZ, bytes_of(u"C:/Игры/Steam\0"sv), "C:\\Игры\\Steam"},
      // A variable the system has, kept as written.
      {"TulvoTest EXPAND_SZ", REG_EXPAND_SZ, bytes_of(u"%SystemRoot%/Steam\0"sv),
       "%SystemRoot%\\Steam"},
      {"TulvoTest MULTI_SZ", REG_MULTI_SZ, bytes_of(u"C:/a\0D:\\b\0\0"sv), "C:\\a\nD:\\b"},
      // An odd last byte is no code unit.
      {"TulvoTest odd length", REG_SZ, bytes_of(u"C:"sv) + "\x5C", "C:"},
      {"TulvoTest empty", REG_SZ, "", ""},
      {"TulvoTest DWORD", REG_DWORD, "\x01\x00\x00\x00"s, std::nullopt},
      {"TulvoTest QWORD", REG_QWORD, std::string(8, '\x07'), std::nullopt},
      {"TulvoTest BINARY", REG_BINARY, bytes_of(u"C:\\Steam\0"sv), std::nullopt},
  };
  for (const auto& c : cases)
    set(c.name, c.type, c.bytes);
  const platform::System env = tulvo::testing::host_system();
  for (const auto& c : cases) {
    const auto path = read_steam_registry_value(env, c.name);
    ASSERT_EQ(path.has_value(), c.path.has_value()) << c.name;
    if (path) {
      EXPECT_EQ(path->native(), *c.path) << c.name;
    }
  }
  remove("TulvoTest missing");
  EXPECT_EQ(read_steam_registry_value(env, "TulvoTest missing"), std::nullopt);
}

// --- Status ---

using QuerySteamStatusWin = SteamKey;

TEST_F(QuerySteamStatusWin, ReadsSteamPathAndSteamExe) {
  set("SteamPath", REG_SZ, bytes_of(u"c:/program files (x86)/steam\0"sv));
  set("SteamExe", REG_SZ, bytes_of(u"c:/program files (x86)/steam/steam.exe\0"sv));
  SteamStatus status = query_steam_status(tulvo::testing::host_system());
  EXPECT_EQ(status.path, "c:\\program files (x86)\\steam");
  EXPECT_EQ(status.exe, "c:\\program files (x86)\\steam\\steam.exe");

  remove("SteamPath");
  set("SteamExe", REG_DWORD, "\x01\x00\x00\x00"s);
  status = query_steam_status(tulvo::testing::host_system());
  EXPECT_EQ(status.path, std::nullopt);
  EXPECT_EQ(status.exe, std::nullopt);
}

// --- Library folders on real drive letters ---

class ListSteamLibrariesWin : public SteamKey {
 protected:
  void SetUp() override {
    const char* letter = std::getenv("TULVO_TEST_STEAM_DRIVE");
    if (letter == nullptr || std::string_view(letter).size() != 2 || letter[1] != ':') {
      GTEST_SKIP() << "no drive of the test's own: TULVO_TEST_STEAM_DRIVE (\"Q:\") is set by "
                      "scripts/test-windows.sh, which adds the drive to its Wine prefix";
    }
    if (!is_empty_folder(std::string(letter) + "\\")) {
      GTEST_SKIP() << "drive " << letter << " is missing or not empty: not the test's own";
    }
    drive_ = letter;
    SteamKey::SetUp();
  }

  void TearDown() override {
    if (drive_.empty())
      return;  // skipped: nothing was made
    std::error_code ignored;
    for (const char* made : {"Program Files (x86)", "SteamLibrary"})
      std::filesystem::remove_all(drive_ + "\\" + made, ignored);
    SteamKey::TearDown();
  }

  void write(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file;
  }

  // The folders of the listing on the test's drive or under `folder`, in their order: the
  // machine's other drives may hold Steam folders of their own.
  std::vector<std::string> listed_here(const std::filesystem::path& folder) {
    const std::string drive_key = library_key(Path::from_text(drive_ + "\\"));
    const std::string folder_key = library_key(Path::from_text(folder.string()));
    std::vector<std::string> here;
    for (const Path& library : list_steam_libraries(tulvo::testing::host_system())) {
      const std::string key = library_key(library);
      if (key.starts_with(drive_key) || key.starts_with(folder_key))
        here.push_back(library.native());
    }
    return here;
  }

  std::string drive_;
};

TEST_F(ListSteamLibrariesWin, FindsSteamPathThenTheGuessesOfTheDrive) {
  TempDir elsewhere;
  const std::string steam = (elsewhere.fs() / "Steam").string();
  const std::string q = drive_;  // "Q:"
  // SteamPath's library file names the drive's Steam folder in other letter case.
  write(elsewhere.fs() / "Steam" / "steamapps" / "libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + q +
            "\\\\program files (x86)\\\\steam\"\n\t}\n}\n");
  // The drive's own library file names a folder that need not exist.
  write(q + "\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + q +
            "\\\\Games\\\\Other\"\n\t}\n}\n");
  std::filesystem::create_directories(q + "\\SteamLibrary\\steamapps");
  std::u16string steam_path(steam.begin(), steam.end());
  std::ranges::replace(steam_path, u'\\', u'/');
  set("SteamPath", REG_SZ, bytes_of(steam_path + u'\0'));

  EXPECT_THAT(listed_here(elsewhere.fs()), ElementsAre(steam, q + "\\program files (x86)\\steam",
                                                       q + "\\Games\\Other", q + "\\SteamLibrary"));

  // Without SteamPath the drive's folders alone, each as the drive pass writes it.
  remove("SteamPath");
  EXPECT_THAT(listed_here(elsewhere.fs()), ElementsAre(q + "\\Program Files (x86)\\Steam",
                                                       q + "\\Games\\Other", q + "\\SteamLibrary"));
}

}  // namespace
}  // namespace tulvo::game
