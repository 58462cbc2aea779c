/*
 * Tests the command dispatcher end to end. Each test builds a FakeSystem whose file access passes
 * through to a real temporary folder. It sends one named call, with JSON text or a raw byte
 * payload, through call_json or call_command. It then checks the Outcome (handled flag, answer
 * count, resolved JSON text or rejection) and what the fakes recorded: processes started or ended,
 * links opened and picker titles. The tests cover name selection, argument decoding errors,
 * get_status reporting, and each command's results and error passthrough, in that order.
 */
#include "commands/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/program_commands.h"
#include "command_testing.h"
#include "config/access.h"
#include "config/constants.h"
#include "install/digest.h"
#include "install/state_file.h"
#include "testing/temp_dir.h"

namespace tulvo::commands {
namespace {

using testing::call_command;
using testing::call_json;
using ::testing::ElementsAre;
using testing::FakeSystem;
using testing::FakeWindow;
using ::testing::IsEmpty;
using testing::json_string;
using testing::json_value;
using ::testing::UnorderedElementsAre;
using tulvo::testing::TempDir;

// Rejection text of the folder check when the chosen folder has no game executable.
// validate_game_directory, launch_game and uninstall_tulvo each pass it on unchanged, as the tests
// below show.
constexpr char kNoSbox[] = "В выбранной папке не найден sbox.exe";
// The exact get_status answer when no folder is sent, no Steam path is set, no game process runs
// and no candidate is found. Every path and digest is null and both running flags are false.
// Answers are compared to it as text, so member order and spacing must match too.
constexpr char kEmptyStatus[] =
    R"({"version":"0.1.0","steam":{"running":false,"path":null,"exe":null},)"
    R"("game":{"path":null,"running":false,"installed":false,"installedHash":null},)"
    R"("candidates":[]})";

// Fixture for most tests: `call` sends JSON text with a fresh FakeWindow, while `call_bytes` sends
// a raw payload instead of decoded arguments.
class Dispatcher : public ::testing::Test {
 protected:
  testing::Outcome call(std::string name, std::string_view payload) {
    return call_json(std::move(name), payload, system.system());
  }
  testing::Outcome call_bytes(std::string name) {
    // The bytes spell an object with gamePath, yet they are never parsed: a raw payload counts as
    // having no argument keys at all.
    return call_command(std::move(name), RawPayload{"{\"gamePath\":\"x\"}"}, system.system());
  }

  // Steam and the processes are faked; game folders are real, in `temp`.
  Dispatcher() { system.files.pass_through(temp.path()); }

  // Real folder that the fake file system reads and writes on disk, so game folders made here are
  // seen by the commands.
  TempDir temp;
  FakeSystem system;
};

// --- Selection by name

TEST_F(Dispatcher, HandlesEachOfTheElevenNamesAndAnswersOnce) {
  // Each program command, sent an empty object, must be handled and answered exactly once, whether
  // it resolves or rejects; close_game, for example, rejects because nothing runs.
  for (std::string_view name : kProgramCommands) {
    const auto outcome = call(std::string(name), "{}");
    EXPECT_TRUE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 1) << name;
  }
}

TEST_F(Dispatcher, LeavesEveryOtherNameUnansweredAndTouchesNothing) {
  // A running game process is set up so that a near-miss name routed to close_game would show up
  // as a termination attempt.
  system.processes.processes = {{7, "sbox.exe"}};
  // Case changes, leading or trailing whitespace, a newline, one letter more or less and a
  // suffixed name all miss, so matching is exact.
  for (const std::string name :
       {"", "Get_status", "GET_STATUS", " get_status", "get_status ", "get_status\n", "get_statuss",
        "get_statu", "close_game2", "launch"}) {
    const auto outcome = call(name, "{}");
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 0) << name;
  }
  // Length 11 keeps the embedded zero byte, so the name is close_game plus a NUL; it must not be
  // cut at the NUL and matched.
  EXPECT_FALSE(call(std::string("close_game\0", 11), "{}").handled);
  EXPECT_THAT(system.processes.termination_attempts, IsEmpty());
}

// The access rules grant the program's commands by name, from the permission `tulvo`: every
// such name must reach a command here, and no key of the shell's own commands may.
TEST_F(Dispatcher, HandlesExactlyTheProgramCommandsThatTheAccessRulesGrant) {
  // Resolves the main window's capability against the command manifests, which yields every
  // granted command key with its contexts.
  const auto rules = config::resolve_capability(
      config::tulvo_capability(config::kMainWindowLabel, config::kFrontendUrl, config::kDevOrigin),
      config::build_command_manifests());
  ASSERT_TRUE(rules) << rules.error().text;
  // Keys of the shell's own commands carry this prefix and a colon; any other granted key is
  // expected to be a bare program command name.
  const std::string shell_prefix = std::string(config::kShellManifestKey) + ":";
  std::size_t handled = 0;
  for (const auto& [key, contexts] : rules->allowed) {
    const bool shell_command = key.starts_with(shell_prefix);
    const auto outcome = call(key, "{}");
    EXPECT_EQ(outcome.handled, !shell_command) << key;
    EXPECT_EQ(outcome.answers, shell_command ? 0 : 1) << key;
    handled += outcome.handled ? 1 : 0;
  }
  // The per-key checks alone would pass if the rules granted fewer names; this count also requires
  // every program command to be granted.
  EXPECT_EQ(handled, kProgramCommands.size());
}

// --- Reading the arguments

struct ArgumentCase {
  // Command name sent; it also appears twice in the expected rejection text.
  const char* command;
  const char* payload;
  const char* key;    // the argument named in the rejection
  const char* cause;  // the failure inside "invalid args `{}` for command `{}`: {}"
};

// Runs each ArgumentCase with the Dispatcher fixture's fakes.
class ArgumentErrors : public Dispatcher, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentErrors, RejectWithTheWrappedCauseBeforeTheCommandRuns) {
  const ArgumentCase& c = GetParam();
  // A window of its own, so its page reads can be counted after the call.
  auto window = std::make_shared<FakeWindow>();
  const auto outcome = call_json(c.command, c.payload, system.system(), window);
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_EQ(outcome.error(),
            std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.cause)
      << c.payload;
  // Nothing may have happened yet: no page read, no link opened, no process started. Decoding must
  // fail before the command body runs.
  EXPECT_EQ(window->page_reads, 0);
  EXPECT_THAT(system.opener.opened, IsEmpty());
  EXPECT_THAT(system.processes.starts, IsEmpty());
}

// Cause given when validate_game_directory finds no gamePath member. It is also the cause for
// payloads that are not objects, since they have no members.
constexpr char kNoValidatePath[] = "command validate_game_directory missing required key gamePath";

// Type words in the causes follow the decoder's vocabulary: integer, boolean, null, sequence, map,
// floating point. launch_game takes request either as an object or as a three-element array, so a
// two-element array fails on its length.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"get_status", R"({"gamePath":5})", "gamePath",
                     "invalid type: integer `5`, expected a string"},
        ArgumentCase{"get_status", R"({"gamePath":false})", "gamePath",
                     "invalid type: boolean `false`, expected a string"},
        ArgumentCase{"validate_game_directory", R"({})", "gamePath", kNoValidatePath},
        ArgumentCase{"validate_game_directory", R"({"gamePath":null})", "gamePath",
                     "invalid type: null, expected a string"},
        // A payload other than an object has no members.
        ArgumentCase{"validate_game_directory", R"(["/games/sbox"])", "gamePath", kNoValidatePath},
        ArgumentCase{"validate_game_directory", R"("gamePath")", "gamePath", kNoValidatePath},
        ArgumentCase{"validate_game_directory", "null", "gamePath", kNoValidatePath},
        // manifestUrl is not read once gamePath has failed.
        ArgumentCase{"install_tulvo", R"({"manifestUrl":7})", "gamePath",
                     "command install_tulvo missing required key gamePath"},
        ArgumentCase{"install_tulvo", R"({"gamePath":"/nowhere","manifestUrl":7})", "manifestUrl",
                     "invalid type: integer `7`, expected a string"},
        ArgumentCase{"uninstall_tulvo", R"({"gamePath":["a"]})", "gamePath",
                     "invalid type: sequence, expected a string"},
        ArgumentCase{"launch_game", R"({})", "request",
                     "command launch_game missing required key request"},
        ArgumentCase{"launch_game", R"([{"args":[],"steamUri":""}])", "request",
                     "command launch_game missing required key request"},
        ArgumentCase{"launch_game", R"({"request":"steam://run"})", "request",
                     "invalid type: string \"steam://run\", expected struct LaunchGameRequest"},
        ArgumentCase{"launch_game", R"({"request":null})", "request",
                     "invalid type: null, expected struct LaunchGameRequest"},
        ArgumentCase{"launch_game", R"({"request":1.25})", "request",
                     "invalid type: floating point `1.25`, expected struct LaunchGameRequest"},
        ArgumentCase{"launch_game", R"({"request":{"args":[]}})", "request",
                     "missing field `steamUri`"},
        ArgumentCase{"launch_game", R"({"request":[null,[]]})", "request",
                     "invalid length 2, expected struct LaunchGameRequest with 3 elements"},
        ArgumentCase{"open_external", R"({"link":"https://x"})", "url",
                     "command open_external missing required key url"},
        ArgumentCase{"open_external", R"({"url":{}})", "url",
                     "invalid type: map, expected a string"}));

// The whole text once, written out.
TEST_F(Dispatcher, ArgumentErrorTextInFull) {
  // Spells out one whole rejection literally, so the piecewise format used by the table is checked
  // once as plain text.
  EXPECT_EQ(call("uninstall_tulvo", "{}").error(),
            "invalid args `gamePath` for command `uninstall_tulvo`: command uninstall_tulvo "
            "missing required key gamePath");
}

TEST_F(Dispatcher, BytesPayloadRejectsEveryCommandWithArgumentsAtItsFirstKey) {
  // The first argument key each command reads. With a bytes payload that key fails first, so the
  // rejection names it.
  const std::vector<std::pair<std::string, std::string>> first_keys = {
      {"get_status", "gamePath"},    {"validate_game_directory", "gamePath"},
      {"install_tulvo", "gamePath"}, {"uninstall_tulvo", "gamePath"},
      {"launch_game", "request"},    {"open_external", "url"}};
  for (const auto& [command, key] : first_keys) {
    EXPECT_EQ(call_bytes(command).error(),
              "invalid args `" + key + "` for command `" + command + "`: command " + command +
                  " expected a value for key " + key + " but the IPC call used a bytes payload");
  }
  // open_external is among these commands, so an empty opener log shows it stopped at argument
  // reading.
  EXPECT_THAT(system.opener.opened, IsEmpty());
}

TEST_F(Dispatcher, BytesPayloadRunsTheCommandsWithoutArguments) {
  // Gives the picker an answer so pick_game_directory resolves a folder text rather than null.
  system.picker.answer = platform::Path::from_text("/games/sbox");
  EXPECT_EQ(call_bytes("get_app_info").resolved, R"({"version":"0.1.0","os":"windows"})");
  EXPECT_EQ(call_bytes("detect_game_candidates").resolved, "[]");
  EXPECT_EQ(call_bytes("pick_game_directory").resolved, R"("/games/sbox")");
  EXPECT_EQ(call_bytes("launch_steam").resolved, "null");
  EXPECT_EQ(call_bytes("close_game").error(), "s&box не запущен");
  EXPECT_THAT(system.opener.opened, ElementsAre("steam://open/main"));
}

TEST_F(Dispatcher, IgnoresMembersOtherThanTheCommandsKeys) {
  // Member names are case-sensitive: gamepath is not gamePath, so get_status sees no folder and
  // gives the empty status; url and request are not its keys and are not checked.
  EXPECT_EQ(call("get_status", R"({"gamepath":5,"url":[],"request":null})").resolved, kEmptyStatus);
  // Likewise, open_external does not look at a malformed gamePath.
  EXPECT_EQ(call("open_external", R"({"gamePath":5,"url":"https://x.example/"})").resolved, "null");
}

// --- get_status

class GetStatus : public Dispatcher {
 protected:
  // Steam at D:\Steam and a second library at E:\Lib, each with the game.
  void two_candidates() {
    // The Steam path comes from the registry. libraryfolders.vdf under it names the second
    // library, with the backslash escaped as that file's format requires.
    system.registry.set_steam_text("SteamPath", "D:\\Steam");
    system.files.add_file(tulvo::testing::joined("D:\\Steam", {"steamapps", "libraryfolders.vdf"}),
                          "\"path\" \"E:\\\\Lib\"\n");
    // Each library gets the game executable, so both become candidates, the Steam folder listed
    // first.
    for (const char* library : {"D:\\Steam", "E:\\Lib"}) {
      system.files.add_file(
          tulvo::testing::joined(library, {"steamapps", "common", "sbox", "sbox.exe"}), "MZ");
    }
  }
  static std::string game_folder(std::string_view library) {
    return tulvo::testing::joined(library, {"steamapps", "common", "sbox"});
  }
  // Fails the test with the rejection text when get_status does not resolve. A missing answer
  // parses as null, so later lookups still have a value.
  json::Value status(std::string_view payload) {
    const auto outcome = call("get_status", payload);
    EXPECT_TRUE(outcome.resolved.has_value()) << outcome.error();
    return json_value(outcome.resolved.value_or("null"));
  }
};

TEST_F(GetStatus, MissingNullOrNoMembersMeanNoFolder) {
  // get_status treats gamePath as optional. Non-object payloads therefore act like an empty object
  // here, where validate_game_directory rejects them as missing a required key.
  for (const char* payload : {"{}", R"({"gamePath":null})", "[]", "[\"x\"]", "null"}) {
    EXPECT_EQ(call("get_status", payload).resolved, kEmptyStatus) << payload;
  }
}

TEST_F(GetStatus, WithoutFolderTakesTheFirstCandidateAndListsAll) {
  two_candidates();
  // With gamePath null, the first candidate (the Steam library's) becomes game.path, and
  // candidates keeps both with their source library.
  const json::Value report = status(R"({"gamePath":null})");
  EXPECT_EQ(*report.find("game")->find("path"), json::Value(game_folder("D:\\Steam")));
  // Both sides go through a parse and re-serialize round trip, so member order and escaping match
  // before comparing.
  EXPECT_EQ(json::to_json(*report.find("candidates")),
            json::to_json(json_value(
                "[{\"path\":" + json_string(game_folder("D:\\Steam")) +
                ",\"source\":\"D:\\\\Steam\"},{\"path\":" + json_string(game_folder("E:\\Lib")) +
                ",\"source\":\"E:\\\\Lib\"}]")));
}

TEST_F(GetStatus, EmptyFolderTextIsUsedAsSentDespiteCandidates) {
  two_candidates();
  // An empty string counts as a folder that was sent, not a missing one: it is reported as is, and
  // the candidates are still listed.
  const json::Value report = status(R"({"gamePath":""})");
  EXPECT_EQ(*report.find("game")->find("path"), json::Value(""));
  EXPECT_EQ(report.find("candidates")->as_array().size(), 2u);
}

TEST_F(GetStatus, ReportsTheDigestOfAnIntactInstallationOnly) {
  temp.write("game/sbox.exe", "MZ");
  temp.write("game/addons/tulvo.dll", "code");
  const std::string bundle(64, 'A');
  // The state file records the bundle digest and the sha256 of the one installed file. installed
  // stays true only while that file still hashes to the recorded value.
  ASSERT_TRUE(
      install::save_install_state(system.files, temp.path("game"),
                                  {bundle, {{"addons/tulvo.dll", install::sha256_hex("code")}}}));
  // A running game process makes running true, whatever the folder's state.
  system.processes.processes = {{3, "sbox.exe"}};
  const std::string payload = "{\"gamePath\":" + json_string(temp.path("game").native()) + "}";
  // The folder is sent as its native text, and the report is expected to show the lossy_text form
  // of the same path.
  const std::string shown = json_string(temp.path("game").lossy_text());

  EXPECT_EQ(json::to_json(*status(payload).find("game")),
            "{\"installed\":true,\"installedHash\":\"" + bundle + "\",\"path\":" + shown +
                ",\"running\":true}");
  // New bytes break the recorded hash, so installed turns false and installedHash null, while
  // running stays true.
  temp.write("game/addons/tulvo.dll", "changed");
  EXPECT_EQ(json::to_json(*status(payload).find("game")),
            "{\"installed\":false,\"installedHash\":null,\"path\":" + shown + ",\"running\":true}");
}

TEST_F(GetStatus, ReportsRunningGameWithoutFolder) {
  // Process names match without regard to case, so SBOX.EXE counts as the game.
  system.processes.processes = {{1, "explorer.exe"}, {2, "SBOX.EXE"}};
  const json::Value report = status("{}");
  EXPECT_EQ(json::to_json(*report.find("game")),
            R"({"installed":false,"installedHash":null,"path":null,"running":true})");
}

// --- The commands that the dispatcher carries out itself

TEST_F(Dispatcher, ValidateGameDirectoryResolvesNullOrPassesTheFolderError) {
  const TempDir& game = temp;
  const std::string folder = game.path().native();
  // The folder starts empty, so the folder check rejects; after the executable is written the same
  // call resolves null.
  EXPECT_EQ(call("validate_game_directory", "{\"gamePath\":" + json_string(folder) + "}").error(),
            kNoSbox);
  game.write("sbox.exe", "MZ");
  EXPECT_EQ(call("validate_game_directory", "{\"gamePath\":" + json_string(folder) + "}").resolved,
            "null");
}

TEST_F(Dispatcher, CloseGameEndsEveryGameProcess) {
  // Only processes named like the game executable are ended, compared without regard to case.
  // steam.exe with pid 11 is left alone.
  system.processes.processes = {{10, "sbox.exe"}, {11, "steam.exe"}, {12, "Sbox.Exe"}};
  EXPECT_EQ(call("close_game", "{}").resolved, "null");
  EXPECT_THAT(system.processes.termination_attempts, UnorderedElementsAre(10u, 12u));
}

TEST_F(Dispatcher, CloseGameRejectsWhenNothingWasEnded) {
  // close_game rejects when no game process exists.
  EXPECT_EQ(call("close_game", "{}").error(), "s&box не запущен");
  system.processes.processes = {{10, "sbox.exe"}};
  // unkillable makes the fake refuse to end pid 10, so a run where every termination fails also
  // rejects.
  system.processes.unkillable = {10};
  EXPECT_EQ(call("close_game", "{}").error(), "s&box не запущен");
  // pid 10 still refuses but pid 13 ends, and one success is enough for the call to resolve.
  system.processes.processes.push_back({13, "sbox.exe"});
  EXPECT_EQ(call("close_game", "{}").resolved, "null");
}

// --- The bodies, through the dispatcher

TEST_F(Dispatcher, LaunchGameStartsTheGameFromTheFolderWithTheArguments) {
  const TempDir& game = temp;
  game.write("sbox.exe", "MZ");
  // With a folder given, steamUri is not used. The arguments include one with a space and an empty
  // one, and both must reach the start unchanged.
  const std::string request = "{\"request\":{\"gamePath\":" + json_string(game.path().native()) +
                              R"(,"args":["-a","b c",""],"steamUri":"steam://unused"}})";
  EXPECT_EQ(call("launch_game", request).resolved, "null");
  ASSERT_EQ(system.processes.starts.size(), 1u);
  EXPECT_EQ(system.processes.starts[0].program, game.path("sbox.exe").native());
  EXPECT_THAT(system.processes.starts[0].args, ElementsAre("-a", "b c", ""));
  EXPECT_THAT(system.opener.opened, IsEmpty());
}

TEST_F(Dispatcher, LaunchGameWithoutFolderOpensTheSteamUri) {
  // Array form of the request: no folder, then the args, then the Steam URI. The URI is opened
  // with its surrounding spaces kept.
  EXPECT_EQ(call("launch_game", R"({"request":[null,["x"]," steam://rungameid/1 "]})").resolved,
            "null");
  EXPECT_THAT(system.opener.opened, ElementsAre(" steam://rungameid/1 "));
}

TEST_F(Dispatcher, LaunchGamePassesTheStartError) {
  const TempDir& game = temp;
  // The folder lacks the executable, so the folder error comes back and no start is attempted.
  const std::string request = "{\"request\":{\"gamePath\":" + json_string(game.path().native()) +
                              R"(,"args":[],"steamUri":""}})";
  const auto outcome = call("launch_game", request);
  EXPECT_EQ(outcome.error(), kNoSbox);
  EXPECT_FALSE(outcome.resolved.has_value());
  EXPECT_THAT(system.processes.starts, IsEmpty());
}

TEST_F(Dispatcher, OpenExternalHandsTheTextOverUnchanged) {
  // Quotes, ampersand, equals, semicolon, pipe and spaces must reach the opener as is, with no
  // escaping or trimming.
  const std::string text = R"( "quoted" a&b=c d;e|f )";
  EXPECT_EQ(call("open_external", "{\"url\":" + json_string(text) + "}").resolved, "null");
  EXPECT_THAT(system.opener.opened, ElementsAre(text));
}

TEST_F(Dispatcher, OpenExternalWrapsTheOpenersError) {
  // The opener's own text is appended after a fixed prefix in the rejection.
  system.opener.error = "no handler for scheme (os error 2)";
  EXPECT_EQ(call("open_external", R"({"url":"zz://x"})").error(),
            "Не удалось открыть ссылку: no handler for scheme (os error 2)");
}

TEST_F(Dispatcher, UninstallTulvoPassesTheFolderAndRemovalErrors) {
  const TempDir& game = temp;
  // The folder check comes first. Once the executable exists, the next failure is the removal's
  // own not-installed error.
  const std::string payload = "{\"gamePath\":" + json_string(game.path().native()) + "}";
  EXPECT_EQ(call("uninstall_tulvo", payload).error(), kNoSbox);
  game.write("sbox.exe", "MZ");
  EXPECT_EQ(call("uninstall_tulvo", payload).error(), "Tulvo не установлен");
}

TEST_F(Dispatcher, PickGameDirectoryShowsTheTitleAndGivesTheFolderUntested) {
  // With no picker answer (a cancel) the command resolves null.
  EXPECT_EQ(call("pick_game_directory", "{}").resolved, "null");
  // A folder with quotes and Cyrillic is returned as a JSON string, with no check that it holds
  // the game.
  system.picker.answer = platform::Path::from_native("/home/u/\"Игры\"/no game");
  EXPECT_EQ(call("pick_game_directory", "{}").resolved, R"("/home/u/\"Игры\"/no game")");
  // The invalid byte 0xff becomes the UTF-8 replacement character EF BF BD in the answer.
  system.picker.answer = platform::Path::from_native("/x\xff/y");
  EXPECT_EQ(call("pick_game_directory", "{}").resolved, "\"/x\xEF\xBF\xBD/y\"");
  // The dialog title is passed on each of the three calls, including the cancelled one.
  EXPECT_THAT(system.picker.titles,
              ElementsAre("Выберите папку s&box", "Выберите папку s&box", "Выберите папку s&box"));
}

}  // namespace
}  // namespace tulvo::commands
