/*
 * Tests the JSON layer: parse_value turns text into a Value, the describe functions render values
 * and doubles as short quoted phrases, and Writer and to_json produce JSON text. Parser tests
 * parse text and then inspect the kind, the accessors and lookups. Describe tests pass Values and
 * doubles in directly. Writer tests append into an existing string and compare the exact bytes.
 * The last test writes a parsed value back out and parses it again to close the loop.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/describe.h"
#include "json/test_sources.h"
#include "json/writer.h"

namespace tulvo::json {
namespace {

// Six pairs name five distinct keys, so the second "b" replaces the first. Iteration follows byte
// order: "" comes first, then "B" (0x42), then "a" and "b" (0x61, 0x62), and "é" comes last
// because its UTF-8 lead byte is 0xC3.
TEST(ValueTest, ObjectKeepsLastOfRepeatedKeyAndVisitsKeysInByteOrder) {
  auto v = parse_value(R"({"b":1,"a":2,"B":3,"é":4,"b":5,"":6})");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : v->as_object())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "b", "é"}));
  EXPECT_EQ(*v->find("b"), Value(5));
  EXPECT_EQ(v->find("c"), nullptr);
}

// A number is an integer only when it has no fraction or exponent and fits int64 or uint64, which
// means -2^63 through 2^64-1. One past either end, 2^64 or -2^63-1, becomes a double. "-0" becomes
// a double because no integer holds a negative zero. A huge exponent on 0 yields 0.0 rather than
// an error. 1e-400 underflows to 0.0, while 1e-310 stays a subnormal.
TEST(ValueTest, NumbersAreWholeOnlyWithoutFractionOrExponentAndWithin64Bits) {
  struct Case {
    const char* text;
    Value::Kind kind;
    const char* description;
  };
  const Case cases[] = {
      {"0", Value::Kind::integer, "integer `0`"},
      {"18446744073709551615", Value::Kind::integer, "integer `18446744073709551615`"},
      {"-9223372036854775808", Value::Kind::integer, "integer `-9223372036854775808`"},
      {"18446744073709551616", Value::Kind::floating, "floating point `1.8446744073709552e19`"},
      {"-9223372036854775809", Value::Kind::floating, "floating point `-9.223372036854776e18`"},
      {"-0", Value::Kind::floating, "floating point `-0.0`"},
      {"5.0", Value::Kind::floating, "floating point `5.0`"},
      {"5e0", Value::Kind::floating, "floating point `5.0`"},
      {"0.1", Value::Kind::floating, "floating point `0.1`"},
      {"1e-400", Value::Kind::floating, "floating point `0.0`"},
      {"1e-310", Value::Kind::floating, "floating point `1e-310`"},
      {"0e99999999999", Value::Kind::floating, "floating point `0.0`"},
      {"-1e-99999999999", Value::Kind::floating, "floating point `-0.0`"},
      {"1.5e-7", Value::Kind::floating, "floating point `1.5e-7`"},
      {"12.0", Value::Kind::floating, "floating point `12.0`"},
      {"123456789012345678901234567890", Value::Kind::floating,
       "floating point `1.2345678901234568e29`"},
  };
  for (const Case& c : cases) {
    auto v = parse_value(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(describe(*v), c.description) << c.text;
  }
  // Each accessor answers nullopt when the stored number does not fit its type: -5 has no uint64,
  // and 2^64-1 has no int64.
  EXPECT_EQ(parse_value("-5")->as_int64(), -5);
  EXPECT_EQ(parse_value("-5")->as_uint64(), std::nullopt);
  EXPECT_EQ(parse_value("18446744073709551615")->as_int64(), std::nullopt);
  EXPECT_EQ(parse_value("7")->as_uint64(), 7u);
  EXPECT_EQ(parse_value("2.5")->as_double(), 2.5);
}

TEST(ValueTest, StringsDecodeEscapes) {
  auto v = parse_value(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_string(), "a\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80");
}

// Depth 128 is allowed and 129 is refused, and the position given is the opening bracket that goes
// past the limit. For objects each level is the 5 characters {"k":, so the 129th brace starts at
// column 5*128+1 = 641.
TEST(ValueTest, NestingDeeperThan128IsRefusedWhereItBegins) {
  EXPECT_TRUE(parse_value(std::string(128, '[') + std::string(128, ']')));
  auto v = parse_value(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().full_text(), "recursion limit exceeded at line 1 column 129");

  std::string objects;
  for (int i = 0; i < 200; ++i)
    objects += "{\"k\":";
  auto o = parse_value(objects);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().full_text(), "recursion limit exceeded at line 1 column 641");

  // Far deeper input fails the same way instead of exhausting the stack.
  testing::ChunkedSource deep(std::string(1000000, '['), 1);
  // A million brackets arrive one byte per read. Only the message is compared here, because the
  // position is already covered above.
  auto d = parse_value(deep);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "recursion limit exceeded");
}

// Containers are named only by their kind, as "sequence" or "map", with no contents. Strings
// appear in double quotes and numbers and booleans in backticks.
TEST(DescribeTest, DescribesEachKind) {
  auto map = parse_value(R"({"a":[]})");
  const std::pair<Value, std::string> cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(5), "integer `5`"},
      {Value(-5), "integer `-5`"},
      {Value(1.5), "floating point `1.5`"},
      {Value("x"), "string \"x\""},
      {Value(Value::Array{}), "sequence"},
      {*map, "map"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(describe(value), text);
}

// Each double gets the fewest digits that read back as the same value. Plain form is used for up
// to 16 integer digits and down to 1e-5. Outside that range exponent form is used, for example
// 1e16 with 17 digits and 9.9e-6. Plain whole numbers keep ".0", but exponent form drops it, so
// 1e20 is not written 1.0e20.
TEST(DescribeTest, FloatsInFewestDigitsPlainOrExponent) {
  const std::pair<double, std::string> cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},  // 16 integer digits
      {1e16, "1e16"},                              // 17 integer digits
      {1.2345678901234567e16, "1.2345678901234568e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {100.0, "100.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "1e20"},
      {-1e21, "-1e21"},
      {1.5e300, "1.5e300"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.0000099, "9.9e-6"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_float(value), text);
    EXPECT_EQ(describe_float(value), "floating point `" + text + "`");
  }
}

TEST(DescribeTest, StringsEscapeQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "string \"plain\""},
      {"", "string \"\""},
      {"q\"b\\", "string \"q\\\"b\\\\\""},
      {"t\tn\nr\r", "string \"t\\tn\\nr\\r\""},
      {std::string("z\0e", 3), "string \"z\\0e\""},
      {"\x1b\x7f", "string \"\\u{1b}\\u{7f}\""},
      {"\xC2\x85", "string \"\\u{85}\""},
      {"/ é ' ü", "string \"/ é ' ü\""},
  };
  for (const auto& [text, description] : cases)
    EXPECT_EQ(describe_string(text), description);
}

// Writer appends after the existing "prefix:" and inserts commas between members itself.
// string_or_null with nullopt writes null. Only the backslash and the quote are escaped in the
// path; '/' and 'é' pass through unchanged.
TEST(WriterTest, CompactFormWithCommasAndEscapes) {
  std::string out = "prefix:";
  Writer w(out);
  w.begin_object();
  w.key("version");
  w.string("0.1.0");
  w.key("path");
  w.string_or_null(std::nullopt);
  w.key("exe");
  w.string_or_null(std::string("C:\\Games\\\"s&box\"/é"));
  w.key("list");
  w.begin_array();
  w.boolean(true);
  w.boolean(false);
  w.null();
  w.number(std::int64_t{-3});
  w.number(std::uint64_t{18446744073709551615u});
  w.number(2.5);
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.end_object();
  EXPECT_EQ(out,
            "prefix:{\"version\":\"0.1.0\",\"path\":null,"
            "\"exe\":\"C:\\\\Games\\\\\\\"s&box\\\"/é\","
            "\"list\":[true,false,null,-3,18446744073709551615,2.5,{},[]]}");
}

TEST(WriterTest, EscapesControlCharactersInLowerCaseHex) {
  std::string all;
  for (int c = 0; c < 0x20; ++c)
    all += static_cast<char>(c);
  std::string out;
  append_string(out, all + "\x7f");
  EXPECT_EQ(out,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\x7f\"");
}

// Indent 2 puts each member on its own line, two spaces deeper per level, with ": " after keys.
// Empty containers stay "[]" and "{}" on one line.
TEST(WriterTest, IndentedLayout) {
  std::string out;
  Writer w(out, 2);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.number(1);
  w.begin_object();
  w.key("b");
  w.null();
  w.end_object();
  w.end_array();
  w.key("c");
  w.begin_array();
  w.end_array();
  w.key("d");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(out,
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": [],\n"
            "  \"d\": {}\n}");
}

TEST(WriterTest, ParsedValueWritesBackCompactly) {
  const std::string text = R"({"a":[1,-2,0.5,true,null,"x\u0001"],"b":{}})";
  auto v = parse_value(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(to_json(*v), text);
  auto again = parse_value(to_json(*v));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
}

}  // namespace
}  // namespace tulvo::json
