// The URL Standard's own test data, read from the shared test data folder: every parsing and
// resolution case of urltestdata.json, and the host cases of toascii.json and IdnaTestV2.json.
// Each file's test lists every case it does not pass, with what went wrong.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/unicode.h"
#include "testing/temp_dir.h"
#include "url/url.h"

namespace tulvo::url {
namespace {

using nlohmann::json;

constexpr std::array<ParseError, 8> kReasons = {
    kEmptyHost,   kInvalidDomain,          kInvalidPort,         kInvalidIpv4,
    kInvalidIpv6, kInvalidDomainCharacter, kRelativeWithoutBase, kRelativeWithOpaqueBase};

bool is_known_reason(ParseError reason) {
  for (ParseError known : kReasons) {
    if (reason == known)
      return true;
  }
  return false;
}

// A "\uD800"-style escape that is not half of a pair cannot become UTF-8; a browser turns it into
// U+FFFD before parsing, and so does this.
std::string replace_lone_surrogates(const std::string& text) {
  const auto surrogate_at = [&](std::size_t i, char low, char high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
      return false;
    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    const char x = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    return d == 'd' && x >= low && x <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);  // an escape of another kind, possibly of a backslash
      i += 2;
      continue;
    }
    const bool high = surrogate_at(i, '8', 'b');
    const bool low = surrogate_at(i, 'c', 'f');
    if (high && surrogate_at(i + 6, 'c', 'f')) {
      out.append(text, i, 12);
      i += 12;
    } else if (high || low) {
      out += "\\ufffd";
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The files' international domain names need ICU's UTS #46 data, which a Windows without the
// system's icu.dll (such as Wine) lacks.
constexpr std::string_view kNoIcu =
    "ICU unavailable (no system icu.dll): international domain names cannot be checked";
constexpr std::string_view kWithoutIcu = "without ICU";
constexpr std::string_view kIcuVersion = "by ICU's Unicode version";

// The cases of a test data file (its objects; the strings between them are comments), or none
// when the shared folder is absent.
std::optional<std::vector<json>> load_cases(std::string_view name) {
  const std::filesystem::path dir = testing::shared_testdata_dir();
  if (dir.empty())
    return std::nullopt;
  const std::filesystem::path file = dir / "url" / name;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<json> cases;
  for (json& item : json::parse(replace_lone_surrogates(text.str()))) {
    if (item.is_object())
      cases.push_back(std::move(item));
  }
  return cases;
}

std::string describe(const json& item) {
  std::string out = json(item["input"]).dump();
  if (item.contains("base") && !item["base"].is_null()) {
    out += " against " + item["base"].dump();
  }
  return out;
}

// The parts as the web's URL object shows them.
std::vector<std::pair<std::string, std::string>> parts_of(const Url& url) {
  const std::string hostname(url.host().value_or(""));
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  const auto prefixed = [](char mark, std::optional<std::string_view> text) {
    return text && !text->empty() ? mark + std::string(*text) : std::string();
  };
  return {{"href", url.href()},
          {"protocol", std::string(url.scheme()) + ":"},
          {"username", std::string(url.username())},
          {"password", std::string(url.password())},
          {"host", port.empty() ? hostname : hostname + ":" + port},
          {"hostname", hostname},
          {"port", port},
          {"pathname", std::string(url.path())},
          {"search", prefixed('?', url.query())},
          {"hash", prefixed('#', url.fragment())}};
}

// `known` lists the failures put down to ICU: to its data's Unicode version, or to its absence.
void report(std::string_view file, std::size_t total, const std::vector<std::string>& failures,
            const std::vector<std::string>& known, std::string_view known_cause,
            std::size_t skipped = 0) {
  std::cout << file << " (" << total << " cases) passed "
            << total - failures.size() - known.size() - skipped << "; failed " << failures.size()
            << "; failed " << known_cause << " " << known.size() << "; skipped " << skipped << "\n";
  for (const std::string& failure : failures)
    std::cout << "  FAILED " << failure << "\n";
  for (const std::string& failure : known)
    std::cout << "  ICU " << failure << "\n";
}

// Code points whose UTS #46 status changed after Unicode 15.0, the version of ICU 72 (Debian 12).
// The host test data follows UTS #46 of a later Unicode version, so with an older ICU a host
// holding one of these fails where the data expects a result, or maps differently. A host case
// that fails is put down to ICU's data only when its input holds one of them; every other
// failure fails the test.
struct UnicodeChange {
  char32_t first;
  char32_t last;
  std::string_view reason;
};
constexpr UnicodeChange kNewerUnicode[] = {
    {0x1E9E, 0x1E9E, "U+1E9E maps to U+00DF since Unicode 15.1 (to \"ss\" before)"},
    {0x04C0, 0x04C0, "U+04C0 maps to U+04CF since Unicode 16.0 (disallowed before)"},
    {0x10A0, 0x10C5,
     "Georgian capitals map to small letters since Unicode 16.0 (disallowed before)"},
    {0x10C7, 0x10C7,
     "Georgian capitals map to small letters since Unicode 16.0 (disallowed before)"},
    {0x10CD, 0x10CD,
     "Georgian capitals map to small letters since Unicode 16.0 (disallowed before)"},
    {0x2132, 0x2132, "U+2132 maps to U+214E since Unicode 16.0 (disallowed before)"},
    {0x2183, 0x2183, "U+2183 maps to U+2184 since Unicode 16.0 (disallowed before)"},
    {0x115F, 0x1160, "Hangul fillers are ignored since Unicode 16.0 (disallowed before)"},
    {0x3164, 0x3164, "Hangul fillers are ignored since Unicode 16.0 (disallowed before)"},
    {0xFFA0, 0xFFA0, "Hangul fillers are ignored since Unicode 16.0 (disallowed before)"},
    {0x17B4, 0x17B5, "Khmer inherent vowels are ignored since Unicode 16.0 (disallowed before)"},
    {0x180E, 0x180E, "U+180E is ignored since Unicode 16.0 (disallowed before)"},
    {0x206A, 0x206F,
     "deprecated format characters are ignored since Unicode 16.0 (disallowed "
     "before)"},
    {0x1D173, 0x1D17A,
     "musical format characters are ignored since Unicode 16.0 (disallowed "
     "before)"},
    {0x2F800, 0x2FA1D,
     "CJK compatibility ideographs map to their unified forms since Unicode "
     "16.0 (some disallowed before)"},
    {0x323B0, 0x3347F, "CJK Extension J, assigned in Unicode 17.0, unknown to ICU 72"},
};

// The reason a host case may fail with ICU 72's data, or none.
std::optional<std::string_view> newer_unicode_in(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Sequence sequence = decode_utf8(utf8, i);
    const char32_t cp = sequence.code_point.value_or(0xFFFD);
    for (const UnicodeChange& change : kNewerUnicode) {
      if (cp >= change.first && cp <= change.last)
        return change.reason;
    }
    i += sequence.length;
  }
  return std::nullopt;
}

TEST(UrlConformance, UrlTestData) {
  const auto cases = load_cases("urltestdata.json");
  if (!cases)
    GTEST_SKIP() << "shared test data absent: url/urltestdata.json not found";

  // Without ICU every host with a character beyond ASCII fails as an invalid international
  // domain name; the rest of the file is checked all the same.
  const bool icu = platform::icu_available();
  std::vector<std::string> failures;
  std::vector<std::string> without_icu;
  for (const json& item : *cases) {
    const std::string input = item["input"];
    std::optional<Url> base;
    if (!item["base"].is_null()) {
      auto parsed = parse(item["base"].get<std::string>());
      if (!parsed) {
        failures.push_back(describe(item) +
                           ": the base failed to parse: " + std::string(parsed.error().reason()));
        continue;
      }
      base = std::move(*parsed);
    }
    const auto result = base ? parse(input, *base) : parse(input);

    if (item.value("failure", false)) {
      if (result) {
        failures.push_back(describe(item) + ": parsed as " + result->href() +
                           ", expected a failure");
      } else if (!is_known_reason(result.error())) {
        failures.push_back(describe(item) + ": unknown reason \"" +
                           std::string(result.error().reason()) + "\"");
      }
      continue;
    }
    if (!result) {
      const std::string line = describe(item) + ": failed with \"" +
                               std::string(result.error().reason()) + "\", expected " +
                               item["href"].get<std::string>();
      (!icu && result.error() == kInvalidDomain ? without_icu : failures).push_back(line);
      continue;
    }
    std::string mismatch;
    for (const auto& [name, actual] : parts_of(*result)) {
      const std::string expected = item[name];
      if (actual != expected) {
        mismatch +=
            " " + name + " " + json(actual).dump() + " (expected " + json(expected).dump() + ")";
      }
    }
    // The serialization parses back to itself.
    const auto again = parse(result->href());
    if (!again || again->href() != result->href()) {
      mismatch += " href does not parse back to itself";
    }
    if (!mismatch.empty())
      failures.push_back(describe(item) + ":" + mismatch);
  }
  report("urltestdata.json", cases->size(), failures, without_icu, kWithoutIcu);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed; see the list above";
}

// Each host case parses as "https://{input}/x": the host must come out as the expected output,
// or the parse must fail where the output is null.
void check_hosts(std::string_view file) {
  const auto cases = load_cases(file);
  if (!cases)
    GTEST_SKIP() << "shared test data absent: url/" << file << " not found";
  if (!platform::icu_available())
    GTEST_SKIP() << kNoIcu;

  std::vector<std::string> failures;
  std::vector<std::string> known;
  std::size_t skipped = 0;
  for (const json& item : *cases) {
    const std::string input = item["input"];
    if (input.empty()) {
      ++skipped;
      continue;  // "https:///x" reads "x" as the host; the web's own runner skips it too
    }
    const auto result = parse("https://" + input + "/x");
    std::string why;
    if (item["output"].is_null()) {
      if (result)
        why = "parsed with host " + json(std::string(*result->host())).dump();
    } else if (!result) {
      why = "failed with \"" + std::string(result.error().reason()) + "\"";
    } else if (result->host() != item["output"].get<std::string>() || result->path() != "/x") {
      why = "host " + json(std::string(result->host().value_or(""))).dump() + " path " +
            json(std::string(result->path())).dump();
    }
    if (why.empty())
      continue;
    const std::string line = json(input).dump() + " expected " + item["output"].dump() + ": " + why;
    if (const auto reason = newer_unicode_in(input)) {
      known.push_back(line + " [" + std::string(*reason) + "]");
    } else {
      failures.push_back(line);
    }
  }
  report(file, cases->size(), failures, known, kIcuVersion, skipped);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed; see the list above";
}

TEST(UrlConformance, ToAscii) {
  check_hosts("toascii.json");
}

TEST(UrlConformance, IdnaTestV2) {
  check_hosts("IdnaTestV2.json");
}

}  // namespace
}  // namespace tulvo::url
