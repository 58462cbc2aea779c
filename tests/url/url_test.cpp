// The parser's behaviour that the launcher relies on: manifest and bundle addresses resolved
// against their base, texts that parse on their own, the parts of a parsed address and the
// failure reasons that reach the user.

#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unicode.h"

namespace tulvo::url {
namespace {

// True when the host of an http(s) address holds a character beyond ASCII, written or
// percent-encoded: parsing it needs ICU's UTS #46 data, which a Windows without the system's
// icu.dll (such as Wine) lacks.
bool needs_icu(std::string_view input) {
  // Only http and https hosts are looked at; a case of any other scheme, such as the "sc:" one
  // below, is never skipped.
  if (!input.starts_with("http://") && !input.starts_with("https://"))
    return false;
  input.remove_prefix(input.find("//") + 2);
  // The host ends at the first "/", "?", "#" or backslash, or at the end. User name and port stay
  // in the view, so their bytes count too.
  const std::string_view host = input.substr(0, input.find_first_of("/?#\\"));
  for (std::size_t i = 0; i < host.size(); ++i) {
    const auto c = static_cast<unsigned char>(host[i]);
    // A percent sign followed by 8 to F starts an encoded byte of 0x80 or more, as in "%C2%AD" and
    // "%FF" below, while "%41" stays ASCII. Only the first hex digit is looked at.
    const bool encoded_high =
        c == '%' && i + 1 < host.size() && std::string_view("89ABCDEFabcdef").contains(host[i + 1]);
    if (c >= 0x80 || encoded_high)
      return true;
  }
  return false;
}

constexpr std::string_view kNoIcu = "ICU unavailable (no system icu.dll), needed for the host of";

// A base with a query and a fragment, to show what each kind of reference keeps of them.
constexpr std::string_view kManifest = "https://h/a/manifest.json?q#f";

// A reference parsed against the parsed base must serialize exactly as href.
struct Resolution {
  std::string_view base;
  std::string_view reference;
  std::string_view href;
};

class Resolve : public ::testing::TestWithParam<Resolution> {};

TEST_P(Resolve, GivesTheExpectedAddress) {
  const Resolution& c = GetParam();
  // The base is parsed alone first; a base that fails ends this case before the reference is
  // tried.
  const auto base = parse(c.base);
  ASSERT_TRUE(base) << base.error().reason();
  // The two-argument parse resolves against the base, where a relative reference parsed alone
  // fails with kRelativeWithoutBase.
  const auto resolved = parse(c.reference, *base);
  ASSERT_TRUE(resolved) << "\"" << c.reference << "\": " << resolved.error().reason();
  EXPECT_EQ(resolved->href(), c.href) << "\"" << c.reference << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Url, Resolve,
    ::testing::Values(
        // Bundle and manifest addresses: a file name replaces the last segment and drops the
        // query and fragment; "/" keeps scheme, host and port; "//" keeps only the scheme.
        Resolution{kManifest, "files/b.zip", "https://h/a/files/b.zip"},
        Resolution{kManifest, "/x.zip", "https://h/x.zip"},
        Resolution{kManifest, "//host/x.zip", "https://host/x.zip"},
        Resolution{kManifest, "", "https://h/a/manifest.json?q"},
        Resolution{"http://h:8080/a/manifest.json", "files/b.zip", "http://h:8080/a/files/b.zip"},
        Resolution{"http://h:8080/a/manifest.json", "/x.zip", "http://h:8080/x.zip"},
        Resolution{"http://h:8080/a/manifest.json", "//host/x.zip", "http://host/x.zip"},
        Resolution{kManifest, "../b.zip", "https://h/b.zip"},
        Resolution{kManifest, "?z", "https://h/a/manifest.json?z"},
        Resolution{kManifest, "#g", "https://h/a/manifest.json?q#g"},
        // An absolute address stands as written, whatever the base.
        Resolution{kManifest, "http://other:81/b.zip", "http://other:81/b.zip"},
        Resolution{kManifest, "HTTP://Other.Example/B.zip", "http://other.example/B.zip"},
        // Spaces at the ends dropped, inside percent-encoded; tabs and newlines removed.
        Resolution{kManifest, "  files/my b.zip ", "https://h/a/files/my%20b.zip"},
        Resolution{kManifest, "fi\tles/\nb.zip", "https://h/a/files/b.zip"},
        // A base that cannot hold relative paths still takes a fragment.
        Resolution{"about:blank", "#top", "about:blank#top"},
        Resolution{"file:///C:/games/app/index.html", "/manifest.json",
                   "file:///C:/manifest.json"}));

// A text parsed with no base, and the serialization it must give.
struct Absolute {
  std::string_view input;
  std::string_view href;
};

class ParseAlone : public ::testing::TestWithParam<Absolute> {};

TEST_P(ParseAlone, Serializes) {
  const Absolute& c = GetParam();
  // Skipped only when ICU is missing and the host needs it, so every other case still runs.
  if (needs_icu(c.input) && !platform::icu_available())
    GTEST_SKIP() << kNoIcu << " \"" << c.input << "\"";
  const auto url = parse(c.input);
  ASSERT_TRUE(url) << "\"" << c.input << "\": " << url.error().reason();
  EXPECT_EQ(url->href(), c.href) << "\"" << c.input << "\"";
}

// These show the normalizing: scheme and host lowercased, the default port 443 dropped, "00080"
// read as 80, backslashes taken as slashes in http, dot segments removed, and a user's "@"
// percent-encoded before the one that ends the user part. Hosts become punycode, a decoded ASCII
// name or a dotted or compressed IP address.
INSTANTIATE_TEST_SUITE_P(
    Url, ParseAlone,
    ::testing::Values(
        Absolute{"HTTPS://EXAMPLE.COM/Path/File.JSON", "https://example.com/Path/File.JSON"},
        Absolute{"  https://h/a b?c d#e f  ", "https://h/a%20b?c%20d#e%20f"},
        Absolute{"https://h:443/", "https://h/"}, Absolute{"https://h:00080/", "https://h:80/"},
        Absolute{"http://h\\a\\b", "http://h/a/b"},
        Absolute{"https://h/a/./b/../c", "https://h/a/c"},
        Absolute{"https://user:p@ss@h/", "https://user:p%40ss@h/"},
        Absolute{"https://\xC3\xBC"
                 "ber.example/",
                 "https://xn--ber-goa.example/"},
        Absolute{"https://%41.com/", "https://a.com/"},
        Absolute{"http://0x7f.1/", "http://127.0.0.1/"},
        Absolute{"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
        Absolute{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        Absolute{"file:///C:/x/../../y", "file:///C:/y"},
        Absolute{"file://localhost/etc", "file:///etc"},
        // A Windows path reads as an address whose scheme is the drive letter.
        Absolute{"C:\\x", "c:\\x"}, Absolute{"C:/games/manifest.json", "c:/games/manifest.json"},
        Absolute{"mailto:someone@example.com", "mailto:someone@example.com"},
        Absolute{"sc://h\xC3\xBC/x", "sc://h%C3%BC/x"}));

// Each accessor gives its part without its mark: no ":" after the scheme, no "?" before the query,
// no "#" before the fragment. The host comes back lowercased.
TEST(Url, PartsOfAnAddress) {
  const auto url = parse("https://u:pw@Example.com:8443/a/b.json?x=1#frag");
  ASSERT_TRUE(url) << url.error().reason();
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b.json");
  EXPECT_EQ(url->query(), "x=1");
  EXPECT_EQ(url->fragment(), "frag");
  // A path starting with "/" is not opaque, unlike the "C:\\x" case below.
  EXPECT_FALSE(url->has_opaque_path());
}

// An absent part is nullopt while a part written but empty is an empty string, and the two
// serialize differently.
TEST(Url, AbsentPartsAreNoneAndEmptyPartsAreEmpty) {
  const auto bare = parse("https://h");
  ASSERT_TRUE(bare);
  // A special scheme gets the path "/" even when none is written.
  EXPECT_EQ(bare->path(), "/");
  EXPECT_EQ(bare->port(), std::nullopt);
  EXPECT_EQ(bare->query(), std::nullopt);
  EXPECT_EQ(bare->fragment(), std::nullopt);

  const auto empty = parse("https://h/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  // The empty query and fragment keep their marks in href, so the text comes back as it was given.
  EXPECT_EQ(empty->href(), "https://h/?#");

  // A drive letter reads as a lowercased one-letter scheme with an opaque path, holding the
  // backslash as written, and no host.
  const auto drive = parse("C:\\x");
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->scheme(), "c");
  EXPECT_EQ(drive->host(), std::nullopt);
  EXPECT_TRUE(drive->has_opaque_path());
  EXPECT_EQ(drive->path(), "\\x");

  const auto file = parse("file:///tmp/x");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host(), "");
}

TEST(Url, CopiesAreIndependentOfTheText) {
  std::string text = "https://h/a";
  const auto url = parse(text);
  text.assign(text.size(), 'x');
  ASSERT_TRUE(url);
  const Url copy = *url;
  EXPECT_EQ(copy.href(), "https://h/a");
  EXPECT_EQ(copy.host(), "h");
  EXPECT_EQ(copy, *url);
}

// A failing case: the input, an optional base text, and the reason the parse must give.
struct Failure {
  std::string_view input;
  std::optional<std::string_view> base;
  ParseError reason;
};

class Fails : public ::testing::TestWithParam<Failure> {};

TEST_P(Fails, WithTheReason) {
  const Failure& c = GetParam();
  if (needs_icu(c.input) && !platform::icu_available())
    GTEST_SKIP() << kNoIcu << " \"" << c.input << "\"";
  std::optional<Url> base;
  if (c.base) {
    auto parsed = parse(*c.base);
    // The base must parse itself; only the input is meant to fail.
    ASSERT_TRUE(parsed) << parsed.error().reason();
    base = std::move(*parsed);
  }
  const auto result = base ? parse(c.input, *base) : parse(c.input);
  // The message is built only when the assertion fails, that is when result holds a Url, so
  // result->href() has a value to read.
  ASSERT_FALSE(result) << "\"" << c.input << "\" parsed as " << result->href();
  // Reasons are compared by their texts, the ones ReasonTexts pins down.
  EXPECT_EQ(result.error().reason(), c.reason.reason()) << "\"" << c.input << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Url, Fails,
    ::testing::Values(Failure{"https://", std::nullopt, kEmptyHost},
                      Failure{"https://user@/x", std::nullopt, kEmptyHost},
                      Failure{"https://:443/", std::nullopt, kEmptyHost},
                      Failure{"https://%C2%AD/", std::nullopt, kEmptyHost},  // maps to nothing
                      Failure{"https://\xCC\x80"
                              "a/",
                              std::nullopt, kInvalidDomain},  // leading mark
                      Failure{"https://a\xE2\x80\x8C"
                              "b/",
                              std::nullopt, kInvalidDomain},                  // lone joiner
                      Failure{"https://%FF/", std::nullopt, kInvalidDomain},  // not UTF-8
                      Failure{"https://h:65536/", std::nullopt, kInvalidPort},
                      Failure{"https://h:8x/", std::nullopt, kInvalidPort},
                      Failure{"https://h:99999999999999999999/", std::nullopt, kInvalidPort},
                      Failure{"https://1.2.3.256/", std::nullopt, kInvalidIpv4},
                      Failure{"https://1.2.3.4.5/", std::nullopt, kInvalidIpv4},
                      Failure{"https://0x100000000/", std::nullopt, kInvalidIpv4},
                      Failure{"https://[::1/", std::nullopt, kInvalidIpv6},
                      Failure{"https://[1::2::3]/", std::nullopt, kInvalidIpv6},
                      Failure{"https://[1:2:3:4:5:6:7:8:9]/", std::nullopt, kInvalidIpv6},
                      Failure{"https://[::1.2.3]/", std::nullopt, kInvalidIpv6},
                      Failure{"https://a b/", std::nullopt, kInvalidDomainCharacter},
                      Failure{"https://a%25b/", std::nullopt, kInvalidDomainCharacter},
                      Failure{"https://a<b/", std::nullopt, kInvalidDomainCharacter},
                      Failure{"sc://a^b/", std::nullopt, kInvalidDomainCharacter},
                      Failure{"files/b.zip", std::nullopt, kRelativeWithoutBase},
                      Failure{"", std::nullopt, kRelativeWithoutBase},
                      Failure{"//host/x.zip", std::nullopt, kRelativeWithoutBase},
                      Failure{"1http://h/", std::nullopt, kRelativeWithoutBase},
                      Failure{"manifest.json", "about:blank", kRelativeWithOpaqueBase},
                      Failure{"/x", "data:text/html,hi", kRelativeWithOpaqueBase},
                      Failure{"", "mailto:a@b", kRelativeWithOpaqueBase},
                      // A failing host fails the resolution too.
                      Failure{"//h:70000/x", std::string_view("https://h/"), kInvalidPort}));

// The reasons reach the user inside error texts, exactly as written here.
TEST(ParseErrorTest, ReasonTexts) {
  // Each reason paired with the exact text shown to the user; a reworded reason fails here.
  const std::pair<ParseError, std::string_view> cases[] = {
      {kEmptyHost, "empty host"},
      {kInvalidDomain, "invalid international domain name"},
      {kInvalidPort, "invalid port number"},
      {kInvalidIpv4, "invalid IPv4 address"},
      {kInvalidIpv6, "invalid IPv6 address"},
      {kInvalidDomainCharacter, "invalid domain character"},
      {kRelativeWithoutBase, "relative URL without a base"},
      {kRelativeWithOpaqueBase, "relative URL with a cannot-be-a-base base"},
  };
  // EXPECT goes on to the remaining pairs after a mismatch, so one run reports every wrong text.
  for (const auto& [error, text] : cases)
    EXPECT_EQ(error.reason(), text);
}

}  // namespace
}  // namespace tulvo::url
