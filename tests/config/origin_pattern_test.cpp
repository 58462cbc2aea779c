#include "config/origin_pattern.h"

#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/unicode.h"
#include "url/url.h"

namespace tulvo::config {
namespace {

// One pattern and the addresses it is tried on.
struct Case {
  const char* pattern;
  std::vector<std::pair<const char*, bool>> addresses;  // address, whether it matches
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto p = OriginPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error().text;
    for (const auto& [address, matches] : c.addresses) {
      auto page = url::parse(address);
      ASSERT_TRUE(page) << address << ": " << page.error().reason();
      EXPECT_EQ(p->matches(*page), matches) << c.pattern << " vs " << address;
    }
  }
}

// The four remote patterns of the launcher's capability.
TEST(OriginPattern, FrontendPatterns) {
  expect_cases({
      // Exactly the path; any query and fragment (rules 2 and 3); default port only (rule 1).
      {"https://velmorak.com/tulvo/app",
       {
           {"https://velmorak.com/tulvo/app", true},
           {"https://velmorak.com/tulvo/app?x=1#top", true},
           {"https://velmorak.com:443/tulvo/app", true},
           {"https://VELMORAK.COM/tulvo/app", true},
           {"HTTPS://velmorak.com/tulvo/app", true},
           {"https://user:pw@velmorak.com/tulvo/app", true},
           {"https://velmorak.com/tulvo/app/", false},
           {"https://velmorak.com/tulvo/apps", false},
           {"https://velmorak.com/tulvo/APP", false},
           {"https://velmorak.com/", false},
           {"https://velmorak.com:8443/tulvo/app", false},
           {"https://velmorak.com:0/tulvo/app", false},
           {"http://velmorak.com/tulvo/app", false},
           {"https://www.velmorak.com/tulvo/app", false},
           {"https://velmorak.com./tulvo/app", false},
       }},
      // "**" below the front end: any deeper path, "/" included, but not the bare path.
      {"https://velmorak.com/tulvo/app/**",
       {
           {"https://velmorak.com/tulvo/app/", true},
           {"https://velmorak.com/tulvo/app/a/b/c?q#f", true},
           {"https://velmorak.com/tulvo/app", false},
           {"https://velmorak.com/tulvo/application", false},
           {"https://velmorak.com/other/tulvo/app/x", false},
       }},
  });
}

TEST(OriginPattern, DevelopmentPatterns) {
  expect_cases({
      // No path: any path (rule 4); the port given. Only the host name "localhost" itself,
      // not a loopback address or the name with a trailing dot.
      {"http://localhost:3000",
       {
           {"http://localhost:3000", true},
           {"http://localhost:3000/a/b?q=1#frag", true},
           {"http://LOCALHOST:03000/", true},
           {"http://localhost:3001/", false},
           {"https://localhost:3000/", false},
           {"http://localhost/", false},
           {"http://127.0.0.1:3000/", false},
           {"http://[::1]:3000/", false},
           {"http://localhost.:3000/", false},
           {"http://localhost:3000@evil.example/", false},
       }},
      {"http://localhost:3000/*",
       {
           {"http://localhost:3000/", true},
           {"http://localhost:3000/deep/page.html?x#y", true},
           {"http://localhost:30000/", false},
       }},
      // "/" alone is any path too.
      {"http://localhost:3000/", {{"http://localhost:3000/x", true}}},
  });
}

TEST(OriginPattern, ComponentsAsTheStandardReadsThem) {
  expect_cases({
      // A port equal to the scheme's default is the default port; port 0 is a port like
      // any other.
      {"http://example.com:80/", {{"http://example.com/", true}}},
      {"http://example.com:080/", {{"http://example.com/", true}}},
      {"http://example.com:3000", {{"http://example.com:3000/", true}}},
      {"http://example.com:0", {{"http://example.com:0/", true}, {"http://example.com/", false}}},
      // Scheme and host are read in lower case.
      {"HTTPS://Example.COM/Path",
       {{"https://example.com/Path", true}, {"https://example.com/path", false}}},
      // The opaque host of another scheme keeps its case, as the parser keeps it.
      {"sc://AbC/x", {{"sc://AbC/x", true}, {"sc://abc/x", false}}},
      {"sc://%C3%B1", {{"sc://%C3%B1", true}}},
      // Wildcards in host, port and scheme.
      {"https://*.example.com",
       {{"https://a.b.example.com/", true}, {"https://example.com/", false}}},
      {"http://localhost:*", {{"http://localhost:1234/", true}, {"http://localhost/", true}}},
      {"*://example.com", {{"http://example.com/", true}, {"wss://example.com/", true}}},
      // Given search and hash are matched; escapes are literal.
      {"https://e.com/p?a=1",
       {{"https://e.com/p?a=1", true}, {"https://e.com/p?a=2", false}, {"https://e.com/p", false}}},
      {"https://e.com/p#top", {{"https://e.com/p#top", true}, {"https://e.com/p#bottom", false}}},
      {"https://e.com/a\\*b", {{"https://e.com/a*b", true}, {"https://e.com/axb", false}}},
      // Literal text is compared in the encoded form of a parsed address.
      {"https://e.com/a b", {{"https://e.com/a%20b", true}}},
      {"https://e.com/a^b", {{"https://e.com/a%5Eb", true}}},
      {"https://e.com/ä", {{"https://e.com/%C3%A4", true}}},
      {"https://e.com/p?q='x'", {{"https://e.com/p?q=%27x%27", true}}},
      {"https://e.com/p#a`b", {{"https://e.com/p#a%60b", true}}},
      {"https://b^b@e.com", {{"https://b%5Eb@e.com/", true}}},
      // Given user information is matched.
      {"https://bob@e.com", {{"https://bob@e.com/", true}, {"https://e.com/", false}}},
      // IPv6 hosts keep their brackets.
      {"http://[::1]:3000", {{"http://[::1]:3000/", true}, {"http://[::2]:3000/", false}}},
  });
}

TEST(OriginPattern, AnInternationalHostIsWrittenInItsAsciiForm) {
  if (!platform::icu_available())
    GTEST_SKIP()
        << "ICU unavailable (no system icu.dll): international host names cannot be parsed";
  // The form a parsed address has; the pattern itself refuses the Unicode form (below).
  expect_cases({{"https://xn--bcher-kva.example",
                 {{"https://bücher.example/", true}, {"https://BÜCHER.example/x", true}}}});
}

TEST(OriginPattern, KeepsItsSourceText) {
  auto p = OriginPattern::compile("https://velmorak.com/tulvo/app/**");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text(), "https://velmorak.com/tulvo/app/**");
  OriginPattern copy = *p;
  EXPECT_EQ(copy.text(), p->text());
}

TEST(OriginPattern, RefusesTextsItCannotRead) {
  const char* cases[] = {
      "velmorak.com",             // no scheme
      "1http://e.com",            // not a scheme
      "http://e.com:99999",       // port out of range
      "http://e.com:3x",          // port not a number
      "http://[::1",              // unclosed IPv6 host
      "https://e.com/:id",        // named group
      "https://e.com/(\\d+)",     // regular expression
      "https://e.com/{a}?",       // group and modifier
      "https://e.com/a+",         // modifier
      "https://e.com/a\\",        // trailing escape
      "https://e.com/a*?b",       // optional wildcard
      "http://e.com*?x",          // optional wildcard in the host
      "https://bücher.example/",  // international host name
  };
  for (const char* text : cases) {
    auto p = OriginPattern::compile(text);
    EXPECT_FALSE(p) << text;
    if (!p) {
      EXPECT_TRUE(p.error().text.starts_with("invalid origin pattern")) << text;
    }
  }
}

}  // namespace
}  // namespace tulvo::config
