#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace tulvo::platform {
namespace {

constexpr const char* kNoIcu = "ICU unavailable (no system icu.dll)";

// What the system's simple mappings give as well as ICU: one character for one.
TEST(ToLowerFull, MapsOneCharacterForOneWithOrWithoutIcu) {
  struct Case {
    std::string text, lower;
  } const cases[] = {
      {"", ""},
      {"C:\\Program Files (x86)\\STEAM", "c:\\program files (x86)\\steam"},
      {"E:\\GÄMES\\ÖL", "e:\\gämes\\öl"},
      {"D:\\ИГРЫ", "d:\\игры"},
      {"already lower 123", "already lower 123"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_lower_full(std::string_view(c.text)), c.lower) << c.text;
  // Unpaired surrogates of UTF-16 text are kept where they stand.
  EXPECT_EQ(to_lower_full(std::u16string_view(u"A\xD800Z\xDC00")), u"a\xD800z\xDC00");
}

TEST(ToLowerFull, UsesFullMappingsAndTheFinalSigmaRule) {
  if (!icu_available())
    GTEST_SKIP() << kNoIcu;
  struct Case {
    std::string text, lower;
  } const cases[] = {
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},  // final sigma at each word's end
      {"ΣΑΣ", "σας"},
      {"Σ", "σ"},  // alone it is no word's end
      {"İ", "i\xCC\x87"},
      {"STRAẞE", "straße"},
      {"I", "i"},  // the root locale: no Turkish dotless i
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_lower_full(std::string_view(c.text)), c.lower) << c.text;
  // Each "İ" becomes two code units: the result outgrows a first guess of its size.
  std::u16string dotted(300, u'\u0130');
  std::u16string expected;
  for (int i = 0; i < 300; ++i)
    expected += u"i\u0307";
  EXPECT_EQ(to_lower_full(std::u16string_view(dotted)), expected);
}

TEST(Uts46ToAscii, MapsWithTheFlagsOfWebAddresses) {
  if (!icu_available())
    GTEST_SKIP() << kNoIcu;
  struct Case {
    std::string domain;
    std::optional<std::string> ascii;
  } const cases[] = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"Bücher.EXAMPLE", "xn--bcher-kva.example"},
      {"ß.de", "xn--zca.de"},  // nontransitional: ß stays
      {"Example.COM", "example.com"},
      // CheckHyphens and VerifyDnsLength off: hyphens anywhere, empty and long labels.
      {"-ä-", "xn-----via"},
      {"ä-.x", "xn----zfa.x"},
      {"ä..x", "xn--4ca..x"},
      {"ä" + std::string(70, 'a'), "xn--" + std::string(70, 'a') + "-41f"},
      // CheckJoiners and CheckBidi on; disallowed characters and broken punycode.
      {"a\u200Cb", std::nullopt},
      {"\xCC\x80"
       "a",
       std::nullopt},  // a leading combining mark
      {"\xEF\xBF\xBD", std::nullopt},
      {"xn--a.ä", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uts46_to_ascii(c.domain), c.ascii) << c.domain;
}

TEST(Uts46ToAscii, GivesAResultLongerThanAFirstGuessWhole) {
  if (!icu_available())
    GTEST_SKIP() << kNoIcu;
  std::string domain;
  std::string ascii;
  for (int i = 0; i < 100; ++i) {
    domain += "ä.";
    ascii += "xn--4ca.";
  }
  EXPECT_EQ(uts46_to_ascii(domain), ascii);
}

}  // namespace
}  // namespace tulvo::platform
