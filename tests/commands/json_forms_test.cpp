/*
 * Tests how a JSON value is read into a LaunchGameRequest and how status reports, app info,
 * install results and candidate lists are written as JSON text. Each read case parses its text
 * with `parsed` and runs `read_launch_game_request`. The result is compared with either a whole
 * record or the single error message expected first. The three instantiations cover the object
 * form, the three-element array form and values of every other type. The writing tests compare
 * exact output strings, which pins down key order, null for absent values and escaping.
 */
#include "commands/json_forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace tulvo::commands {
namespace {

// A text that fails to parse records a test failure naming that text and yields a
// default-constructed json::Value, so the case still runs and its comparison fails too.
json::Value parsed(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

// `name` becomes the test's suffix through `case_name`; `expected` holds either the record or the
// error text.
struct ReadCase {
  const char* name;
  const char* json;  // the value found under `request`
  ReadResult expected;
};

// Fields come in the order game path, args, steam URI, the same order the array form reads them by
// position.
LaunchGameRequest request(std::optional<std::string> game_path, std::vector<std::string> args,
                          std::string steam_uri) {
  return LaunchGameRequest{std::move(game_path), std::move(args), std::move(steam_uri)};
}

// Wraps the text as an unexpected value so that it compares equal to a ReadResult carrying that
// error.
std::unexpected<std::string> error(std::string text) {
  return std::unexpected(std::move(text));
}

// googletest accepts only letters, digits and underscores in test names, which is why every case
// name is written in CamelCase.
std::string case_name(const ::testing::TestParamInfo<ReadCase>& param) {
  return param.param.name;
}

class LaunchGameRequestReading : public ::testing::TestWithParam<ReadCase> {};

// Streaming the input JSON into the failure message shows which text produced a wrong result.
TEST_P(LaunchGameRequestReading, GivesTheRecordOrTheFirstError) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(read_launch_game_request(parsed(c.json)), c.expected) << c.json;
}

// The object cases fix the rules: gamePath is optional and null counts as absent, while args and
// steamUri are required. Keys match exactly, case included. Unknown keys of any type are ignored,
// and a repeated key keeps its last value. A wrongly typed value is reported before any missing
// field. Fields are checked in the order args, gamePath, steamUri whatever their order in the
// text, and a missing args is named before a missing steamUri.
INSTANTIATE_TEST_SUITE_P(
    ObjectForm, LaunchGameRequestReading,
    ::testing::Values(
        ReadCase{"EmptyArgsAndUriNoGamePath", R"({"args":[],"steamUri":""})",
                 request(std::nullopt, {}, "")},
        ReadCase{"NullGamePathReadsAsMissing", R"({"gamePath":null,"args":["-x"],"steamUri":"s"})",
                 request(std::nullopt, {"-x"}, "s")},
        ReadCase{"EmptyGamePathIsPresent", R"({"gamePath":"","args":[],"steamUri":"u"})",
                 request("", {}, "u")},
        ReadCase{
            "TextsKeptExactly",
            R"({"gamePath":"  C:\\Games\\sbox ","args":[" a ","","\"q\""],"steamUri":" steam://x "})",
            request("  C:\\Games\\sbox ", {" a ", "", "\"q\""}, " steam://x ")},
        ReadCase{
            "ExtraKeysOfAnyTypeIgnored",
            R"({"aaa":null,"args":["1","2"],"extra":{"args":5},"steamUri":"u","zzz":[1.5,true]})",
            request(std::nullopt, {"1", "2"}, "u")},
        ReadCase{"RepeatedSteamUriKeepsTheLastValue",
                 R"({"args":[],"steamUri":"first","steamUri":"last"})",
                 request(std::nullopt, {}, "last")},
        ReadCase{"KeysDifferingByCaseAreOtherKeys", R"({"GamePath":"g","Args":[],"SteamUri":"u"})",
                 error("missing field `args`")},
        ReadCase{"EmptyObjectReportsArgs", R"({})", error("missing field `args`")},
        ReadCase{"MissingSteamUri", R"({"args":[],"gamePath":"g"})",
                 error("missing field `steamUri`")},
        ReadCase{"ValueErrorBeforeMissingArgs", R"({"gamePath":5})",
                 error("invalid type: integer `5`, expected a string")},
        ReadCase{"SteamUriValueErrorBeforeMissingArgs", R"({"steamUri":false})",
                 error("invalid type: boolean `false`, expected a string")},
        ReadCase{"ArgsReadBeforeGamePath", R"({"steamUri":1,"gamePath":[],"args":{}})",
                 error("invalid type: map, expected a sequence")},
        ReadCase{"GamePathReadBeforeSteamUri", R"({"steamUri":1,"gamePath":[],"args":[]})",
                 error("invalid type: sequence, expected a string")},
        ReadCase{"ArgsNotAnArray", R"({"args":"-x","steamUri":"u"})",
                 error("invalid type: string \"-x\", expected a sequence")},
        ReadCase{"ArgsNull", R"({"args":null,"steamUri":"u"})",
                 error("invalid type: null, expected a sequence")},
        ReadCase{"NumberAmongArgsNamed", R"({"args":["a","b",-3,"c"],"steamUri":"u"})",
                 error("invalid type: integer `-3`, expected a string")},
        ReadCase{"FirstBadArgNamed", R"({"args":["a",1.5,true],"steamUri":"u"})",
                 error("invalid type: floating point `1.5`, expected a string")},
        ReadCase{"SteamUriNull", R"({"args":[],"steamUri":null})",
                 error("invalid type: null, expected a string")}),
    case_name);

// Array elements are read by position as gamePath, args, steamUri. Each present element's type is
// checked before the length. So [5] reports the bad string, not the short length, and
// [null,[],null,4] reports the null third element before the extra one. Fewer than three elements
// reports the struct's expected length; more than three reports "fewer elements".
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, LaunchGameRequestReading,
    ::testing::Values(
        ReadCase{"ReadsLikeTheObject", R"([null,[],"text"])", request(std::nullopt, {}, "text")},
        ReadCase{"AllThreeGiven", R"(["/games/sbox",["-a","b"],""])",
                 request("/games/sbox", {"-a", "b"}, "")},
        ReadCase{"Empty", R"([])",
                 error("invalid length 0, expected struct LaunchGameRequest with 3 elements")},
        ReadCase{"OneElement", R"([null])",
                 error("invalid length 1, expected struct LaunchGameRequest with 3 elements")},
        ReadCase{"TwoElements", R"([null,[]])",
                 error("invalid length 2, expected struct LaunchGameRequest with 3 elements")},
        ReadCase{"FourElements", R"([null,[],"u",{}])",
                 error("invalid length 4, expected fewer elements in array")},
        ReadCase{"ManyElements", R"(["g",[],"u",1,2,3])",
                 error("invalid length 6, expected fewer elements in array")},
        ReadCase{"BadFirstBeforeLength", R"([5])",
                 error("invalid type: integer `5`, expected a string")},
        ReadCase{"BadSecondBeforeLength", R"([null,"x"])",
                 error("invalid type: string \"x\", expected a sequence")},
        ReadCase{"BadThirdBeforeExtraElements", R"([null,[],null,4])",
                 error("invalid type: null, expected a string")},
        ReadCase{"BadArgElement", R"([null,["a",{}],"u"])",
                 error("invalid type: map, expected a string")}),
    case_name);

// Any value that is neither object nor array gives an invalid-type error naming its kind. A float
// is shown in shortest form, so 2.50 appears as 2.5. A string is shown quoted with its escapes
// kept.
INSTANTIATE_TEST_SUITE_P(
    OtherTypes, LaunchGameRequestReading,
    ::testing::Values(
        ReadCase{"Null", "null", error("invalid type: null, expected struct LaunchGameRequest")},
        ReadCase{"Boolean", "true",
                 error("invalid type: boolean `true`, expected struct LaunchGameRequest")},
        ReadCase{"Integer", "12",
                 error("invalid type: integer `12`, expected struct LaunchGameRequest")},
        ReadCase{"NegativeInteger", "-7",
                 error("invalid type: integer `-7`, expected struct LaunchGameRequest")},
        ReadCase{"Float", "2.50",
                 error("invalid type: floating point `2.5`, expected struct LaunchGameRequest")},
        ReadCase{"Text", R"("a\"b\\c")",
                 error(R"(invalid type: string "a\"b\\c", expected struct LaunchGameRequest)")}),
    case_name);

// A default GameStatus, which the first status test shows is written as a null path, false, false
// and a null hash.
game::GameStatus no_game() {
  return game::GameStatus{};
}

// Every key is written even when nothing was found: absent values as null and no candidates as [].
TEST(StatusReportJson, NothingFoundWritesEveryKeyWithNull) {
  EXPECT_EQ(serialize_status_report(StatusReport{"0.1.0", game::SteamStatus{}, no_game(), {}}),
            R"({"version":"0.1.0","steam":{"running":false,"path":null,"exe":null},)"
            R"("game":{"path":null,"running":false,"installed":false,"installedHash":null},)"
            R"("candidates":[]})");
}

// Keys follow each record's declaration order. Backslashes and quotes are escaped, while Cyrillic
// text is written as its own UTF-8 bytes.
TEST(StatusReportJson, WritesNestedRecordsInDeclarationOrder) {
  const StatusReport report{
      "0.1.0",
      game::SteamStatus{true, "C:\\Program Files (x86)\\Steam", "C:/Steam/steam.exe"},
      game::GameStatus{"D:\\Игры\\\"sbox\"", true, true, "ABCdef"},
      {game::GameCandidate{"C:\\a\\steamapps\\common\\sbox", "C:\\a"},
       game::GameCandidate{"D:\\b", "D:\\"}}};
  EXPECT_EQ(serialize_status_report(report),
            R"({"version":"0.1.0","steam":{"running":true,)"
            R"("path":"C:\\Program Files (x86)\\Steam","exe":"C:/Steam/steam.exe"},)"
            R"("game":{"path":"D:\\Игры\\\"sbox\"","running":true,"installed":true,)"
            R"("installedHash":"ABCdef"},)"
            R"("candidates":[{"path":"C:\\a\\steamapps\\common\\sbox","source":"C:\\a"},)"
            R"({"path":"D:\\b","source":"D:\\"}]})");
}

// An empty but present path is written as "" and not null, so a reader can tell empty from absent.
TEST(StatusReportJson, EmptyGameFolderIsWrittenAsEmptyText) {
  EXPECT_EQ(serialize_status_report(StatusReport{
                "0.1.0", game::SteamStatus{}, game::GameStatus{"", false, false, {}}, {}}),
            R"({"version":"0.1.0","steam":{"running":false,"path":null,"exe":null},)"
            R"("game":{"path":"","running":false,"installed":false,"installedHash":null},)"
            R"("candidates":[]})");
}

TEST(ResultJson, EscapesControlCharactersAndKeepsSlashesAndNonAscii) {
  EXPECT_EQ(serialize_optional_text(std::string("a/b\b\t\n\f\r\x01\x1f\x7f é 🎮")),
            "\"a/b\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é 🎮\"");
}

// No value gives the bare word null; an empty string gives "" instead.
TEST(ResultJson, OptionalTextAndAppInfo) {
  EXPECT_EQ(serialize_optional_text(std::nullopt), "null");
  EXPECT_EQ(serialize_optional_text(std::string("")), R"("")");
  EXPECT_EQ(serialize_app_info(AppInfo{"0.1.0", "windows"}),
            R"({"version":"0.1.0","os":"windows"})");
}

// installedFiles keeps the order it was given (z.txt before addons/...) and is not sorted; an
// empty list is written as [].
TEST(ResultJson, InstallResultKeepsFileOrder) {
  EXPECT_EQ(
      serialize_install_result(
          install::InstallResult{"C:\\sbox", {"z.txt", "addons/a.dll", "addons/b c.txt"}}),
      R"({"gamePath":"C:\\sbox","installedFiles":["z.txt","addons/a.dll","addons/b c.txt"]})");
  EXPECT_EQ(serialize_install_result(install::InstallResult{"", {}}),
            R"({"gamePath":"","installedFiles":[]})");
}

// An empty candidate list is written as [], and each candidate as path then source.
TEST(ResultJson, CandidateLists) {
  EXPECT_EQ(serialize_game_candidates({}), "[]");
  EXPECT_EQ(serialize_game_candidates({game::GameCandidate{"C:\\s", "C:\\"}}),
            R"([{"path":"C:\\s","source":"C:\\"}])");
}

}  // namespace
}  // namespace tulvo::commands
