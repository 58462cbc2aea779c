/*
 * Tests status queries, game start, Steam launch and process killing against FakeSystem. Its
 * processes, registry, files and opener record every snapshot, start, open and termination
 * attempt. Each test seeds the fake, makes one call, then checks both the returned value and which
 * parts of the fake were touched. For example, it checks that the Steam URI is never opened once a
 * usable game folder was given. Process names throughout are compared with process_name_matches.
 */
#include "game/status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fake_system.h"
#include "testing/temp_dir.h"

namespace tulvo::game {
namespace {

using platform::ProcessEntry;
using ::testing::ElementsAre;
using testing::FakeProcesses;
using testing::FakeSystem;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tulvo::testing::TempDir;

// A name matches only at the same length, apart from A to Z letter case. A trailing space, an
// added suffix or prefix, or an embedded NUL each cause a mismatch.
TEST(ProcessNameMatches, FoldsOnlyAsciiLettersAndNeedsTheSameLength) {
  struct Case {
    std::string process;
    bool matches;
  } const cases[] = {
      {"sbox.exe", true},
      {"SBOX.EXE", true},
      {"Sbox.exe", true},
      {"sBoX.ExE", true},
      {"sbox", false},
      {"sbox.exe ", false},
      {"sbox.exe.old", false},
      {"xsbox.exe", false},
      {"", false},
      {"ѕbox.exe", false},  // Cyrillic dze, not s
      {std::string("sbox.exe\0", 9), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(process_name_matches(c.process, "sbox.exe"), c.matches) << c.process;
  }
  EXPECT_TRUE(process_name_matches("ИГРА.exe", "ИГРА.EXE"));
  // Non-ASCII letters must match byte for byte, even where only their case differs.
  EXPECT_FALSE(process_name_matches("игра.exe", "ИГРА.exe"));  // only A to Z are folded
  EXPECT_FALSE(process_name_matches("é.exe", "É.exe"));
}

// --- Status ---

TEST(QuerySteamStatus, ReportsTheProcessAndBothRegistryValues) {
  FakeSystem fake;
  // Only "STEAM.EXE" counts as Steam, found by folding its case.
  fake.processes.processes = {{4, "explorer.exe"}, {9, "STEAM.EXE"}};
  fake.registry.set_steam_text("SteamPath", "c:/program files (x86)/steam");
  fake.registry.set("Software\\Valve\\Steam", "SteamExe",
                    {platform::RegistryType::kString,
                     testing::FakeRegistry::utf16le("C:/Steam/") + std::string("\x00\xDC", 2)});
  EXPECT_EQ(query_steam_status(fake.system()),
            (SteamStatus{true, "c:\\program files (x86)\\steam", "C:\\Steam\\\xEF\xBF\xBD"}));
  // One query takes one process snapshot, which is then used for both the running check and
  // nothing more.
  EXPECT_EQ(fake.processes.snapshots, 1);

  FakeSystem empty;
  // Near-miss names such as "steam.exe.bak" and "steam" do not count as a running Steam.
  empty.processes.processes = {{4, "steam.exe.bak"}, {5, "steam"}};
  EXPECT_EQ(query_steam_status(empty.system()), (SteamStatus{false, std::nullopt, std::nullopt}));
}

class QueryGameStatus : public ::testing::Test {
 protected:
  FakeSystem fake;
  TempDir temp;
};

TEST_F(QueryGameStatus, WithoutAFolderReportsOnlyTheProcess) {
  fake.processes.processes = {{7, "Sbox.exe"}};
  // With no folder, only the second field follows the process list; the first and fourth stay
  // empty and the third is false.
  EXPECT_EQ(query_game_status(fake.system(), std::nullopt, std::nullopt),
            (GameStatus{std::nullopt, true, false, std::nullopt}));
  fake.processes.processes = {{7, "sbox"}};
  EXPECT_EQ(query_game_status(fake.system(), std::nullopt, std::nullopt),
            (GameStatus{std::nullopt, false, false, std::nullopt}));
  EXPECT_EQ(fake.processes.snapshots, 2);
}

TEST_F(QueryGameStatus, ShowsAFolderWithoutInstallation) {
  const Path folder = temp.path("game");
  // The fake resolves the folder to an extended-length form, and the status shows it with the
  // prefix stripped.
  fake.files.set_canonical(folder.native(), "\\\\?\\D:\\Games\\sbox");
  EXPECT_EQ(query_game_status(fake.system(), folder, std::nullopt),
            (GameStatus{"D:\\Games\\sbox", false, false, std::nullopt}));
  // An empty folder text is shown as an empty text rather than being resolved.
  EXPECT_EQ(query_game_status(fake.system(), Path::from_text(""), std::nullopt),
            (GameStatus{"", false, false, std::nullopt}));
}

TEST_F(QueryGameStatus, ReportsTheDigestItIsGivenAsInstalled) {
  // The 64-character digest is reported exactly as it was passed in, and its presence is what sets
  // the third field.
  const std::string bundle(64, 'A');
  fake.processes.processes = {{3, "sbox.exe"}};
  fake.files.set_canonical("D:\\sbox", "\\\\?\\D:\\sbox");
  EXPECT_EQ(query_game_status(fake.system(), Path::from_text("D:\\sbox"), bundle),
            (GameStatus{"D:\\sbox", true, true, bundle}));
}

// --- Starting the game ---

class StartGame : public ::testing::Test {
 protected:
  StartGame() {
    temp.write("game/sbox.exe", "MZ");
    // The fake files reach through to the real temporary folder, so the folder check sees the
    // sbox.exe written just above.
    fake.files.pass_through(temp.path());
  }

  Result<void> start(std::optional<std::string> game_path, std::vector<std::string> args,
                     std::string_view uri) {
    return start_game(fake.system(), game_path, args, uri);
  }

  FakeSystem fake;
  TempDir temp;
  // This member depends on temp already existing. Members are built in declaration order, so it
  // has to stay below temp.
  const std::string game = temp.path("game").native();
};

TEST_F(StartGame, StartsSboxExeOfTheFolderWithTheArguments) {
  // The arguments include spaces, quotes, shell characters and an empty string, and all must reach
  // the start call unchanged.
  const std::vector<std::string> args = {"two words", "\"quoted\"", "a&b", "$(x);y", ""};
  ASSERT_TRUE(start(game, args, "steam://rungameid/1"));
  EXPECT_THAT(fake.processes.starts,
              ElementsAre(FakeProcesses::Start{temp.path("game").join("sbox.exe").native(), args}));
  // When the folder holds sbox.exe, the URI is ignored.
  EXPECT_THAT(fake.opener.opened, IsEmpty());

  ASSERT_TRUE(start(temp.path("game").native() + "/", {}, ""));
  // The folder's trailing "/" is not doubled when sbox.exe is joined onto it.
  EXPECT_EQ(fake.processes.starts.back(),
            (FakeProcesses::Start{temp.path("game").native() + "/sbox.exe", {}}));
}

TEST_F(StartGame, OpensTheSteamUriWithoutAUsableFolder) {
  struct Case {
    std::optional<std::string> game_path;
    std::string uri;
  } const cases[] = {
      {std::nullopt, "steam://rungameid/590830"},
      {"", "steam://rungameid/590830"},
      {" \t\u3000", " steam://run/1 "},  // blank folder; URI untrimmed
      {std::nullopt, "https://example.com/?a=1&b=$(rm -rf ~);\"x\""},  // not checked at all
  };
  for (const auto& c : cases) {
    // A fresh fake for each case keeps the opened and started lists limited to that case.
    FakeSystem fresh;
    ASSERT_TRUE(start_game(fresh.system(), c.game_path, {"ignored"}, c.uri)) << c.uri;
    EXPECT_THAT(fresh.opener.opened, ElementsAre(c.uri));
    EXPECT_THAT(fresh.processes.starts, IsEmpty());
  }
}

TEST_F(StartGame, ReportsEachFailure) {
  struct Case {
    const char* what;
    std::optional<std::string> game_path;
    std::string uri;
    std::optional<std::string> start_error, opener_error;
    std::string message;
  } const cases[] = {
      {"no folder, no URI", std::nullopt, "", {}, {}, "Steam URL не задан"},
      {"blank folder, blank URI", " ", " \n ", {}, {}, "Steam URL не задан"},
      {"folder without sbox.exe",
       temp.path().native(),
       "steam://run/1",
       {},
       {},
       "В выбранной папке не найден sbox.exe"},
      {"folder with spaces around",
       " " + game + " ",
       "steam://run/1",
       {},
       {},
       "В выбранной папке не найден sbox.exe"},
      {"folder naming sbox.exe",
       temp.path("game").join("sbox.exe").native(),
       "steam://run/1",
       {},
       {},
       "В выбранной папке не найден sbox.exe"},
      {"start fails",
       game,
       "steam://run/1",
       "gone (os error 2)",
       {},
       "Не удалось запустить s&box: gone (os error 2)"},
      {"opener fails",
       std::nullopt,
       "steam://run/1",
       {},
       "no handler",
       "Не удалось открыть Steam URL: no handler"},
  };
  for (const auto& c : cases) {
    FakeSystem fresh;
    // Each case gets its own fake, still reaching through to the real temporary folder.
    fresh.files.pass_through(temp.path());
    fresh.processes.start_error = c.start_error;
    fresh.opener.error = c.opener_error;
    const auto started = start_game(fresh.system(), c.game_path, {}, c.uri);
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error().text, c.message) << c.what;
    // Once a non-blank folder is given, falling back to the URI is never tried, even when that
    // folder fails the check.
    if (c.game_path && !is_blank(*c.game_path)) {
      EXPECT_THAT(fresh.opener.opened, IsEmpty()) << c.what;
    }
  }
}

// --- Starting Steam ---

TEST(LaunchSteam, StartsSteamExeWithoutArguments) {
  FakeSystem fake;
  // The forward slashes of the registry value become backslashes in the program path that is
  // started.
  fake.registry.set_steam_text("SteamExe", "c:/program files (x86)/steam/steam.exe");
  ASSERT_TRUE(launch_steam(fake.system()));
  EXPECT_THAT(fake.processes.starts,
              ElementsAre(FakeProcesses::Start{"c:\\program files (x86)\\steam\\steam.exe", {}}));
  EXPECT_THAT(fake.opener.opened, IsEmpty());
}

TEST(LaunchSteam, ReportsAFailedStartWithoutOpeningTheUri) {
  FakeSystem fake;
  fake.registry.set_steam_text("SteamExe", "");
  fake.processes.start_error = "The system cannot find the path specified. (os error 3)";
  const auto launched = launch_steam(fake.system());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text,
            "Не удалось запустить Steam: The system cannot find the path specified. (os error 3)");
  EXPECT_THAT(fake.processes.starts, ElementsAre(FakeProcesses::Start{"", {}}));
  EXPECT_THAT(fake.opener.opened, IsEmpty());
}

TEST(LaunchSteam, OpensSteamsUriWithoutSteamExe) {
  FakeSystem fake;
  fake.registry.set("Software\\Valve\\Steam", "SteamExe",
                    {platform::RegistryType::kDword, std::string(4, '\0')});
  ASSERT_TRUE(launch_steam(fake.system()));
  EXPECT_THAT(fake.opener.opened, ElementsAre("steam://open/main"));

  fake.opener.error = "xdg-open failed with exit status 3";
  const auto launched = launch_steam(fake.system());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text,
            "Не удалось открыть Steam URL: xdg-open failed with exit status 3");
  EXPECT_THAT(fake.processes.starts, IsEmpty());
}

// --- Stopping ---

TEST(KillProcessesByName, TriesEveryMatchingProcess) {
  const std::vector<ProcessEntry> processes = {{1, "sbox.exe"},  {2, "SBOX.EXE"},
                                               {3, "steam.exe"}, {4, "Sbox.exe"},
                                               {5, "sbox"},      {6, "sbox.exe.old"}};
  struct Case {
    std::set<std::uint32_t> unkillable;
    bool result;
  } const cases[] = {{{}, true}, {{1, 2}, true}, {{1, 2, 4}, false}};
  for (const auto& c : cases) {
    FakeSystem fake;
    fake.processes.processes = processes;
    fake.processes.unkillable = c.unkillable;
    EXPECT_EQ(kill_processes_by_name(fake.system(), "sbox.exe"), c.result);
    // A termination is tried on every match, even after earlier matches refused.
    EXPECT_THAT(fake.processes.termination_attempts, UnorderedElementsAre(1, 2, 4));
    EXPECT_EQ(fake.processes.snapshots, 1);
  }
}

TEST(KillProcessesByName, AnswersFalseWithoutAMatch) {
  FakeSystem fake;
  fake.processes.processes = {{3, "steam.exe"}, {5, "sbox"}};
  EXPECT_FALSE(kill_processes_by_name(fake.system(), "sbox.exe"));
  // With no matching name, nothing is terminated and the answer is false.
  EXPECT_THAT(fake.processes.termination_attempts, IsEmpty());
}

}  // namespace
}  // namespace tulvo::game
