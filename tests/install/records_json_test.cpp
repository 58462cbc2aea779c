/*
 * Checks the JSON reader for the downloaded manifest, which names one bundle by url, sha256 and
 * size, and the reader and writer for the installed-state record. Each manifest case is parsed
 * from a buffer, from a stream in 4096-byte chunks and from a stream of single bytes, and all
 * three outcomes must match, so results and error positions do not depend on where reads split.
 * Each outcome is reduced to one string: "ok" with the fields, or the error's full text ending in
 * its line and column. Failures of the stream itself must come back as read errors that keep their
 * own message and time-out flag.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "install/records_json.h"
#include "json/test_sources.h"

namespace tulvo::install {
namespace {

using testing::ChunkedSource;

std::string outcome(const json::Parsed<TulvoManifest>& m) {
  if (!m)
    return m.error().full_text();
  // The size is printed in decimal, so the largest u64 appears in full digits.
  return "ok " + m->bundle.url + " " + m->bundle.sha256 + " " + std::to_string(m->bundle.size);
}

// The manifest is read from the buffer, from a stream in large chunks and from a stream of
// single bytes; all three must agree.
std::string read_manifest(std::string_view text) {
  const std::string from_buffer = outcome(parse_tulvo_manifest(text));
  ChunkedSource large(text, 4096);
  ChunkedSource single(text, 1);
  EXPECT_EQ(outcome(parse_tulvo_manifest(large)), from_buffer) << text;
  EXPECT_EQ(outcome(parse_tulvo_manifest(single)), from_buffer) << text;
  return from_buffer;
}

// A manifest whose bundle has the given `size` text.
std::string with_size(std::string_view size) {
  // The size text comes right after a fixed 41-byte prefix. A number n bytes long is therefore
  // reported at column 42 + n, the byte after it; for example "12.0" gives column 46.
  return R"({"bundle":{"url":"u","sha256":"s","size":)" + std::string(size) + "}}";
}

struct Case {
  std::string text;
  std::string expected;
};

// Fields may come in any order. In array form they are read by position as url, sha256 and size,
// and the whole manifest may itself be a one-element array.
TEST(ManifestTest, AcceptedForms) {
  const Case cases[] = {
      {R"({"bundle":{"url":"https://x/b.zip","sha256":"AB12","size":10}})",
       "ok https://x/b.zip AB12 10"},
      {R"({"bundle":{"size":0,"sha256":"s","url":"u"}})", "ok u s 0"},
      {R"([["u","s",7]])", "ok u s 7"},
      {R"({"bundle":["u","s",7]})", "ok u s 7"},
      {" \t\r\n[ [ \"u\" , \"s\" , 7 ] ] \n ", "ok u s 7"},
      // Other keys at any level, of any kind and depth, repeated or not, are skipped.
      {R"({"x":1,"bundle":{"URL":[{"a":[[[]]]},null],"url":"u","sha256":"s","size":1,)"
       R"("x":{"y":-1.5e3},"x":"\u00e9"},"x":true})",
       "ok u s 1"},
      {with_size("18446744073709551615"), "ok u s 18446744073709551615"},
      {R"({"bundle":{"url":"\u00e9\ud83d\ude00 \"q\"","sha256":"s","size":1}})",
       "ok \xC3\xA9\xF0\x9F\x98\x80 \"q\" s 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_manifest(c.text), c.expected) << c.text;
}

TEST(ManifestTest, RecordRuleFailures) {
  const Case cases[] = {
      {"{}", "missing field `bundle` at line 1 column 2"},
      // Columns count bytes: a carriage return is one, and "é" is two.
      {"{\r\n \r}", "missing field `bundle` at line 2 column 3"},
      {R"({"bundle":{"é":1}})", "missing field `url` at line 1 column 18"},
      {R"({"bundle":{"url":"u","sha256":"s"}})", "missing field `size` at line 1 column 34"},
      {"{\"bundle\":{\"url\":\"u\",\"sha256\":\"s\"\n  }}",
       "missing field `size` at line 2 column 3"},
      {R"({"bundle":{}})", "missing field `url` at line 1 column 12"},
      {R"({"bundle":{"URL":"u","sha256":"s","size":1}})",
       "missing field `url` at line 1 column 43"},
      // A repeated field key is refused as soon as it is read, even with an equal value.
      {R"({"bundle":{"url":"a","url":"a"}})", "duplicate field `url` at line 1 column 27"},
      {R"({"bundle":{"url":"a","url")"
       "\n\n   :1}}",
       "duplicate field `url` at line 3 column 4"},
      // Its value is never read: neither its kind nor its form matters.
      {R"({"bundle":{"url":"a","sha256":"s","url":[1,}})",
       "duplicate field `url` at line 1 column 40"},
      {R"({"bundle":{"size":1,"size":-1}})", "duplicate field `size` at line 1 column 27"},
      {R"({"bundle":[],"bundle":[]})",
       "invalid length 0, expected struct TulvoBundle with 3 "
       "elements at line 1 column 12"},
      {R"([["u","s"]])",
       "invalid length 2, expected struct TulvoBundle with 3 elements at line 1 column 10"},
      {"[]", "invalid length 0, expected struct TulvoManifest with 1 element at line 1 column 2"},
      {R"([["u","s",5,6]])", "trailing characters at line 1 column 13"},
      {R"([["u","s",5 6]])", "trailing characters at line 1 column 13"},
      {R"([["u","s",5,]])", "trailing comma at line 1 column 13"},
      {"[[\"u\",\"s\",5,\n ]]", "trailing comma at line 2 column 2"},
      {R"([["u","s",5,)", "trailing characters at line 1 column 12"},
      {R"([["u","s",5],1])", "trailing characters at line 1 column 14"},
      {"5", "invalid type: integer `5`, expected struct TulvoManifest at line 1 column 1"},
      {"null", "invalid type: null, expected struct TulvoManifest at line 1 column 4"},
      {R"({"bundle":"x"})",
       "invalid type: string \"x\", expected struct TulvoBundle at line 1 column 13"},
      {R"({"bundle":{"url":5}})",
       "invalid type: integer `5`, expected a string at line 1 "
       "column 19"},
      {R"({"bundle":{"url":null}})", "invalid type: null, expected a string at line 1 column 21"},
      {R"({"bundle":{"url":true}})",
       "invalid type: boolean `true`, expected a string at line 1 column 21"},
      {R"({"bundle":{"url":["u"]}})",
       "invalid type: sequence, expected a string at line 1 column 18"},
      {R"({"bundle":{"url":{}}})", "invalid type: map, expected a string at line 1 column 18"},
      {with_size("12.0"), "invalid type: floating point `12.0`, expected u64 at line 1 column 46"},
      {with_size("-1"), "invalid value: integer `-1`, expected u64 at line 1 column 44"},
      {with_size("-9223372036854775808"),
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 62"},
      {with_size("-9223372036854775809"),
       "invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 62"},
      {with_size("18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 62"},
      {with_size("-0"), "invalid type: floating point `-0.0`, expected u64 at line 1 column 44"},
      {with_size("1e3"), "invalid type: floating point `1000.0`, expected u64 at line 1 column 45"},
      {with_size("-1.5"), "invalid type: floating point `-1.5`, expected u64 at line 1 column 46"},
      {with_size("1e20"), "invalid type: floating point `1e20`, expected u64 at line 1 column 46"},
      {with_size("123456789012345678901234567890"),
       "invalid type: floating point `1.2345678901234568e29`, expected u64 at line 1 column 72"},
      {with_size("1.5e-7"),
       "invalid type: floating point `1.5e-7`, expected u64 at line 1 column 48"},
      {with_size("\"12\""), "invalid type: string \"12\", expected u64 at line 1 column 45"},
      {with_size("false"), "invalid type: boolean `false`, expected u64 at line 1 column 46"},
      // A number ends where the next byte shows: at the end of a line, on the next line.
      {"{\"bundle\":{\"url\":\"u\",\"sha256\":\"s\",\"size\":1.5\n}}",
       "invalid type: floating point `1.5`, expected u64 at line 2 column 0"},
      {"{\n  \"bundle\": {\n    \"url\": 5\n  }\n}",
       "invalid type: integer `5`, expected a string at line 4 column 0"},
      {R"({"bundle":["u","s",1]} x)", "trailing characters at line 1 column 24"},
      {"{\"bundle\":[\"u\",\"s\",1]}\n\n\n}", "trailing characters at line 4 column 1"},
      {R"({"bundle":["u","s",1]}{})", "trailing characters at line 1 column 23"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_manifest(c.text), c.expected) << c.text;
}

TEST(ManifestTest, MalformedJsonFailures) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{\"bundle\":[\"u\",\"s\",1]}", "expected value at line 1 column 1"},
      {R"({"bundle":)", "EOF while parsing a value at line 1 column 10"},
      {R"({"bundle":["u")", "EOF while parsing a list at line 1 column 14"},
      {R"({"bundle":{"url":"u")", "EOF while parsing an object at line 1 column 20"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"bundle":{"url":"u)", "EOF while parsing a string at line 1 column 19"},
      {R"({"bundle" 1})", "expected `:` at line 1 column 11"},
      {R"({"bundle":["u" "s"]})", "expected `,` or `]` at line 1 column 16"},
      {R"({"bundle":{"url":"u" "sha256"})", "expected `,` or `}` at line 1 column 22"},
      {R"({"bundle":nul})", "expected ident at line 1 column 14"},
      {R"({"bundle":})", "expected value at line 1 column 11"},
      {R"({"bundle":{1:2}})", "key must be a string at line 1 column 12"},
      {R"({"bundle":{"url":"\x"}})", "invalid escape at line 1 column 20"},
      {with_size("01"), "invalid number at line 1 column 43"},
      {with_size("1e400"), "number out of range at line 1 column 47"},
      {with_size("1" + std::string(400, '0')), "number out of range at line 1 column 443"},
      {with_size("-"), "invalid number at line 1 column 43"},
      {"{\"bundle\":{\"url\":\"\xFF\"}}", "invalid unicode code point at line 1 column 20"},
      {"{\"bundle\":{\"\xFF\":1}}", "invalid unicode code point at line 1 column 14"},
      {"{\"bundle\":{\"url\":\"a\tb\"}}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
      {R"({"bundle":{"url":"\udc00"}})",
       "lone leading surrogate in hex escape at line 1 column 24"},
      {R"({"bundle":{"url":"\ud800x"}})", "unexpected end of hex escape at line 1 column 25"},
      {R"({"bundle":{"url":"u",}})", "trailing comma at line 1 column 22"},
      {R"({"bundle":["u",]})", "trailing comma at line 1 column 16"},
      // Skipped values must be well-formed too.
      {R"({"x":[1,],"bundle":["u","s",1]})", "expected value at line 1 column 9"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_manifest(c.text), c.expected) << c.text;
}

TEST(ManifestTest, DeeplyNestedOtherKeysAreAccepted) {
  // Nesting 100,000 brackets deep inside an ignored key does not fail the read, and the bundle
  // after it is still found.
  const std::size_t depth = 100000;
  const std::string text =
      R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"bundle":["u","s",1]})";
  EXPECT_EQ(read_manifest(text), "ok u s 1");
}

// Each column equals the length of its cut text, the last byte read before the failure. For
// example, {"bundle":{"url": is 17 bytes long, so column 17.
TEST(ManifestTest, FailedBodyReadKeepsReadErrorAndTimeOut) {
  // The body breaks off at each of these places, the fifth after the last element where the
  // closing bracket must come: the read error is the failure, whatever the reader looked for.
  const std::pair<std::string, std::uint64_t> cuts[] = {
      // clang-format off
      {R"({"bundle":{"url":)", 17},
      {R"({"bundle":{"url":"ab)", 20},
      {R"({"bundle":[)", 11},
      {R"({"x":[{"y":1.)", 13},
      {R"([["u","s",1,)", 12},
      {R"([["u","s",1)", 11},
      // clang-format on
  };
  for (const auto& [text, column] : cuts) {
    for (const bool timed_out : {false, true}) {
      // The body is delivered in chunks of 3 bytes. Once the text runs out, the next read fails
      // with the given error, and the time-out flag must come through unchanged.
      ChunkedSource body(text, 3, ReadError{"operation timed out", timed_out});
      auto m = parse_tulvo_manifest(body);
      ASSERT_FALSE(m) << text;
      EXPECT_TRUE(m.error().is_read_error()) << text << ": " << m.error().full_text();
      EXPECT_EQ(m.error().timed_out(), timed_out) << text;
      EXPECT_EQ(m.error().message, "operation timed out") << text;
      EXPECT_EQ(m.error().line, 1u) << text;
      EXPECT_EQ(m.error().column, column) << text;
    }
  }
}

TEST(ManifestTest, ReadsTheStreamToItsEnd) {
  // Whitespace after the record is read to the end of the stream: a failure there counts.
  ChunkedSource body("{\"bundle\":[\"u\",\"s\",1]}   ", 4, ReadError{"reset", false});
  auto m = parse_tulvo_manifest(body);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().full_text(), "reset at line 1 column 25");
}

// Files appear in their stored order, so an order change in parsing would change the string.
std::string state_outcome(const json::Parsed<InstallState>& s) {
  if (!s)
    return s.error().full_text();
  std::string out = "ok " + s->bundleSha256;
  for (const InstalledFile& f : s->files)
    out += " [" + f.path + " " + f.sha256 + "]";
  return out;
}

// Both the state and each file record may be an object or an array. In the second case an object
// record and an array record sit in the same list.
TEST(InstallStateTest, ReadsObjectAndArrayForms) {
  const Case cases[] = {
      {R"({"bundleSha256":"AB","files":[]})", "ok AB"},
      {R"({"files":[{"path":"a/b.dll","sha256":"01"},["c.txt","02"]],"bundleSha256":"x"})",
       "ok x [a/b.dll 01] [c.txt 02]"},
      {R"(["x",[["p","h"]]])", "ok x [p h]"},
      {R"({"bundleSha256":"x","files":[],"extra":{"a":[1,2]},"extra":null})", "ok x"},
      {R"({"bundleSha256":"x"})", "missing field `files` at line 1 column 20"},
      {R"({"bundleSha256":"x","files":null})",
       "invalid type: null, expected a sequence at line 1 column 32"},
      {R"({"bundleSha256":"x","files":{}})",
       "invalid type: map, expected a sequence at line 1 column 29"},
      {R"({"bundleSha256":null,"files":[]})",
       "invalid type: null, expected a string at line 1 column 20"},
      {R"({"bundleSha256":"x","files":[{"path":"p"}]})",
       "missing field `sha256` at line 1 column 41"},
      {R"({"bundleSha256":"x","files":[{"path":"p","sha256":"h","path":"q"}]})",
       "duplicate field `path` at line 1 column 61"},
      {R"({"bundleSha256":"x","files":[["p"]]})",
       "invalid length 1, expected struct InstalledFile with 2 elements at line 1 column 34"},
      {R"({"bundleSha256":"x","files":[5]})",
       "invalid type: integer `5`, expected struct InstalledFile at line 1 column 31"},
      {R"({"bundleSha256":"x","files":[["p","h"],]})", "trailing comma at line 1 column 40"},
      {R"(["x"])",
       "invalid length 1, expected struct InstallState with 2 elements at line 1 column 5"},
      {R"({"bundleSha256":"x","files":[]}x)", "trailing characters at line 1 column 32"},
      {"\xEF\xBB\xBF{\"bundleSha256\":\"x\",\"files\":[]}", "expected value at line 1 column 1"},
      {"\"s\"", "invalid type: string \"s\", expected struct InstallState at line 1 column 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state_outcome(parse_install_state(c.text)), c.expected) << c.text;
  }
}

// These are the texts used after "expected" in the type errors above.
TEST(InstallStateTest, ExpectationTexts) {
  EXPECT_EQ(describe_tulvo_manifest(), "struct TulvoManifest");
  EXPECT_EQ(describe_tulvo_bundle(), "struct TulvoBundle");
  EXPECT_EQ(describe_install_state(), "struct InstallState");
  EXPECT_EQ(describe_installed_file(), "struct InstalledFile");
}

TEST(InstallStateTest, SerializesTheStateFileLayout) {
  const InstallState one{"ABcd", {{"Tulvo/a.dll", "0f"}}};
  EXPECT_EQ(serialize_install_state(one),
            "{\n"
            "  \"bundleSha256\": \"ABcd\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"Tulvo/a.dll\",\n"
            "      \"sha256\": \"0f\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // With no files, the list is written as [] on one line, the same form state_json writes in the
  // installation test.
  EXPECT_EQ(serialize_install_state({"h", {}}),
            "{\n  \"bundleSha256\": \"h\",\n  \"files\": []\n}");
  const InstallState two{"h", {{"a", "1"}, {"b", "2"}}};
  // Records are separated by "},\n", with no comma after the last one.
  EXPECT_EQ(serialize_install_state(two),
            "{\n  \"bundleSha256\": \"h\",\n  \"files\": [\n"
            "    {\n      \"path\": \"a\",\n      \"sha256\": \"1\"\n    },\n"
            "    {\n      \"path\": \"b\",\n      \"sha256\": \"2\"\n    }\n  ]\n}");
}

TEST(InstallStateTest, SerializesWithStandardEscapesAndReadsBack) {
  // The digest holds a quote and a backslash. The path holds a two-byte "é", two control bytes and
  // a tab.
  const InstallState state{"q\"\\", {{"dir/é \x01\x1f\t/x", "h"}}};
  const std::string text = serialize_install_state(state);
  EXPECT_NE(text.find(R"("bundleSha256": "q\"\\")"), std::string::npos) << text;
  EXPECT_NE(text.find("\"path\": \"dir/é \\u0001\\u001f\\t/x\""), std::string::npos) << text;
  auto back = parse_install_state(text);
  ASSERT_TRUE(back) << back.error().full_text();
  EXPECT_EQ(*back, state);
}

}  // namespace
}  // namespace tulvo::install
