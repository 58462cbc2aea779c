#include "base/text.h"

#include <gtest/gtest.h>

namespace tulvo {
namespace {

TEST(Fill, FillsPlacesInOrderAndLeavesTheRest) {
  EXPECT_EQ(fill("Не удалось записать {}: {}", {"a.tmp", "disk full"}),
            "Не удалось записать a.tmp: disk full");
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
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"\xD0\x9F\xD1\x83", "\xD0\x9F\xD1\x83"},    // valid Cyrillic
      {"a\xFF" "b", "a" + r + "b"},                // a byte that never starts a sequence
      {"\xE2\x82", r},                             // truncated three-byte sequence: one subpart
      {"\xE2\x82z", r + "z"},                      // ... followed by ASCII
      {"\xED\xA0\x80", r + r + r},                 // an encoded surrogate
      {"\xC0\xAF", r + r},                         // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},         // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // four-byte sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16_to_utf8_lossy(u"C:\\Steam"), "C:\\Steam");
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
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
  EXPECT_EQ(trim_white_space(" \t\r\nabc \xC2\xA0"), "abc");            // NBSP is White_Space
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xE2\x80\xA8"), "x");          // U+3000, U+2028
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");          // U+200B is not
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \xC2\x85\t"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");  // invalid bytes are kept
}

}  // namespace
}  // namespace tulvo
