#include "platform/wtf8.h"

#include <gtest/gtest.h>

namespace tulvo::platform {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST(Wtf8, Utf16RoundTripsThroughWtf8) {
  const std::u16string cases[] = {
      u"",
      u"C:\\Games\\s&box",
      u"Игры\\日本",
      u"\U0001F600 emoji",                  // a surrogate pair: one four-byte code point
      std::u16string(1, char16_t(0xD800)),  // unpaired high surrogate
      std::u16string(1, char16_t(0xDFFF)),  // unpaired low surrogate
      std::u16string{char16_t(0xDC00), char16_t(0xD800)},  // low then high: no pair
      std::u16string{u'a', char16_t(0xD83D), u'b'},
  };
  for (const auto& units : cases) {
    EXPECT_EQ(wtf8_to_utf16(utf16_to_wtf8(units)), units);
  }
}

TEST(Wtf8, EncodesPairsAsCodePointsAndLoneSurrogatesAsThreeBytes) {
  EXPECT_EQ(utf16_to_wtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_wtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xED\xA0\x80");
  EXPECT_EQ(utf16_to_wtf8(std::u16string(1, char16_t(0xDFFF))), "\xED\xBF\xBF");
}

TEST(Wtf8, LossyTextReplacesEachSurrogateOnce) {
  struct Case {
    std::string bytes, text;
  } const cases[] = {
      {"plain", "plain"},
      {"\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B", "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"},
      {"a\xED\xA0\x80"
       "b",
       std::string("a") + kReplacement + "b"},
      // Two surrogates in a row, even ones that would pair in UTF-16: one U+FFFD each.
      {"\xED\xA0\xBD\xED\xB8\x80", std::string(kReplacement) + kReplacement},
      // Bytes that are not WTF-8 at all: one U+FFFD per maximal invalid subsequence.
      {"\xFF", kReplacement},
      {"\xE2\x82", kReplacement},
      {"\xC0\xAF", std::string(kReplacement) + kReplacement},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wtf8_to_utf8_lossy(c.bytes), c.text) << c.bytes;
  }
}

TEST(Wtf8, InvalidBytesBecomeReplacementUnits) {
  EXPECT_EQ(wtf8_to_utf16("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(wtf8_to_utf16("\xE2\x82"), u"\uFFFD");
}

}  // namespace
}  // namespace tulvo::platform
