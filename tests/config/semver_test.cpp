#include "config/semver.h"

#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

TEST(Semver, ParsesValidVersionsAndWritesThemBack) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-rc.1+build.1", {1, 0, 0, {"rc", "1"}, {"build", "1"}}},
      {"1.0.0+0017", {1, 0, 0, {}, {"0017"}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
  };
  for (const Case& c : cases) {
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().text;
    EXPECT_EQ(*v, c.expected) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Semver, RefusesInvalidVersions) {
  const char* cases[] = {
      "",
      "0.1",
      "0.1.0.0",
      "01.1.0",
      "1.01.0",
      "v1.0.0",
      " 0.1.0",
      "0.1.0 ",
      "1..0",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-a..b",
      "1.0.0-01",
      "1.0.0-a_b",
      "1.0.0+a+b",
      "-1.0.0",
      "1.0.x",
      "1.0.0-é",
      "18446744073709551616.0.0",
  };
  for (const char* text : cases) {
    auto v = parse_semver(text);
    EXPECT_FALSE(v) << "accepted: \"" << text << '"';
    if (!v) {
      EXPECT_TRUE(v.error().text.starts_with("invalid semantic version")) << text;
    }
  }
}

}  // namespace
}  // namespace tulvo::config
