/*
 * Tests the text helpers of base/text.h with GoogleTest: placeholder filling, lossy UTF-8 repair
 * and validation, single-sequence decoding in both UTF-8 and WTF-8 forms, hex digits, UTF-16
 * conversion, ASCII case folding and Unicode white-space trimming. Most tests run a table of
 * literal byte strings through one helper and print the failing input with the expectation.
 * Invalid input is checked as closely as valid input, down to how many bytes each invalid stretch
 * covers.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace tulvo {
namespace {

TEST(Fill, FillsPlacesInOrderAndLeavesTheRest) {
  EXPECT_EQ(fill("Не удалось записать {}: {}", {"a.tmp", "disk full"}),
            "Не удалось записать a.tmp: disk full");
  // With fewer values than places, each place past the last value stays as the literal "{}".
  EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(fill("no places", {"x"}), "no places");
  // A value that itself holds "{}" is not filled again.
  EXPECT_EQ(fill("{}: {}", {"{}", "b"}), "{}: b");
}

struct LossyCase {
  std::string bytes;
  std::string text;
};

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
  // The three bytes are the UTF-8 form of U+FFFD, so each expected r counts one replaced subpart.
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"\xD0\x9F\xD1\x83", "\xD0\x9F\xD1\x83"},  // valid Cyrillic
      {"a\xFF"
       "b",
       "a" + r + "b"},                           // a byte that never starts a sequence
      {"\xE2\x82", r},                           // truncated three-byte sequence: one subpart
      {"\xE2\x82z", r + "z"},                    // ... followed by ASCII
      {"\xED\xA0\x80", r + r + r},               // an encoded surrogate
      {"\xC0\xAF", r + r},                       // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
    // Validity is checked against the lossy result: a text counts as valid exactly when lossy_utf8
    // returns it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(DecodeUtf8, GivesTheCodePointOrTheInvalidSubpartAndKeepsSurrogatesOnlyInWtf8) {
  struct Case {
    std::string bytes;
    Utf8Form form;
    std::optional<char32_t> code_point;
    std::size_t length;
  } const cases[] = {
      {"a", Utf8Form::kUtf8, U'a', 1},
      {"\xD0\x9F", Utf8Form::kUtf8, U'\u041F', 2},
      {"\xE2\x82\xAC", Utf8Form::kUtf8, U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", Utf8Form::kUtf8, U'\U0001F600', 4},
      {"\xED\xA0\x80", Utf8Form::kUtf8, std::nullopt, 1},  // a surrogate: ED ends the subpart
      {"\xED\xA0\x80", Utf8Form::kWtf8, char32_t(0xD800), 3},
      {"\xED\xBF\xBF", Utf8Form::kWtf8, char32_t(0xDFFF), 3},
      {"\xED\x9F\xBF", Utf8Form::kUtf8, U'\uD7FF', 3},
      {"\xE2\x82", Utf8Form::kWtf8, std::nullopt, 2},          // cut short: one subpart
      {"\xE0\x80\x80", Utf8Form::kWtf8, std::nullopt, 1},      // overlong in either form
      {"\xF4\x90\x80\x80", Utf8Form::kWtf8, std::nullopt, 1},  // above U+10FFFF
      {"\x80", Utf8Form::kUtf8, std::nullopt, 1},
      {"\xFF", Utf8Form::kWtf8, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    const Utf8Sequence sequence = decode_utf8(c.bytes, 0, c.form);
    EXPECT_EQ(sequence.code_point, c.code_point) << c.bytes;
    // For invalid input the length is the subpart consumed: "\xE2\x82" gives 2 as one cut-short
    // sequence, while "\xE0\x80\x80" gives 1 because E0 cannot be followed by 80.
    EXPECT_EQ(sequence.length, c.length) << c.bytes;
  }
  // Decoding starts at the position given.
  EXPECT_EQ(decode_utf8("ab\xD0\x9F", 2).code_point, U'\u041F');
}

TEST(HexDigitValue, ReadsBothLetterCasesAndRefusesTheRest) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Punctuation on either side of the digit and letter ranges is tried, so off-by-one bounds would
  // show.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC0'})
    EXPECT_EQ(hex_digit_value(c), -1) << int(c);
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16_to_utf8_lossy(u"C:\\Steam"), "C:\\Steam");
  // A high surrogate followed by a letter is unpaired and becomes one U+FFFD, leaving the
  // neighbours as they are.
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD800, u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80z"), (std::u16string{0xD83D, 0xDE00, u'z'}));
}

TEST(AsciiCase, FoldsOnlyLettersAToZ) {
  EXPECT_TRUE(equal_ignoring_ascii_case("SBOX.EXE", "sbox.exe"));
  EXPECT_TRUE(equal_ignoring_ascii_case("Sbox.exe", "sbox.exe"));
  EXPECT_FALSE(equal_ignoring_ascii_case("sbox", "sbox.exe"));
  EXPECT_FALSE(equal_ignoring_ascii_case("sbox.exe ", "sbox.exe"));
  // Non-ASCII letters are never folded: Cyrillic capital and small a.
  EXPECT_FALSE(equal_ignoring_ascii_case("\xD0\x90", "\xD0\xB0"));
  EXPECT_EQ(ascii_lowercase("ABC-xyz-\xD0\x90"), "abc-xyz-\xD0\x90");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  // C2 A0 is NBSP, trimmed at the end together with the ASCII space before it.
  EXPECT_EQ(trim_white_space(" \t\r\nabc \xC2\xA0"), "abc");      // NBSP is White_Space
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xE2\x80\xA8"), "x");  // U+3000, U+2028
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_TRUE(is_blank(""));
  // C2 85 is U+0085, which counts as white space, so the whole text is blank.
  EXPECT_TRUE(is_blank(" \xC2\x85\t"));
  EXPECT_FALSE(is_blank(" x "));
  // Trimming only removes white space and passes a lone invalid byte through unrepaired.
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");  // invalid bytes are kept
}

}  // namespace
}  // namespace tulvo
