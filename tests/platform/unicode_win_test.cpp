#include <gtest/gtest.h>
#include <windows.h>

#include "platform/unicode.h"

namespace tulvo::platform {
namespace {

// Whether the system has an icu.dll in its own folder, looked for apart from the seam.
bool system_has_icu() {
  HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr)
    return false;
  FreeLibrary(module);
  return true;
}

TEST(UnicodeWin, UsesTheSystemsIcuWhereThereIsOne) {
  EXPECT_EQ(icu_available(), system_has_icu());
}

TEST(UnicodeWin, WithoutIcuFallsBackToSimpleMappingsAndRefusesDomains) {
  if (icu_available())
    GTEST_SKIP() << "the system has icu.dll: there is no fallback to see";
  // The invariant locale's mappings: one code unit for one, a capital sigma always "σ".
  EXPECT_EQ(to_lower_full(std::string_view("C:\\GÄMES\\ΟΔΟΣ")), "c:\\gämes\\οδοσ");
  EXPECT_EQ(to_lower_full(std::string_view("")), "");
  EXPECT_EQ(uts46_to_ascii("bücher.example"), std::nullopt);
  EXPECT_EQ(uts46_to_ascii("example.com"), std::nullopt);
}

}  // namespace
}  // namespace tulvo::platform
