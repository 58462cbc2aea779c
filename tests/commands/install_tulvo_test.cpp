/*
 * Tests how install_tulvo chooses its manifest address and runs an installation through the
 * dispatcher. A table checks manifest_address against page and manifest texts. Absolute text is
 * kept as sent without reading the page, relative text is resolved against the calling window's
 * page, and each failure has its own rejection. The InstallTulvo fixture pairs a real game folder
 * with a local TulvoServer serving a two-file bundle. It checks the request order, the files
 * written and which failure comes first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_testing.h"
#include "commands/bodies.h"
#include "testing/temp_dir.h"
#include "tulvo_server.h"
#include "url/url.h"

namespace tulvo::commands {
namespace {

using testing::call_json;
using ::testing::ElementsAre;
using testing::FakeSystem;
using testing::FakeWindow;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::json_string;
using testing::json_value;
using ::testing::Not;
using ::testing::StartsWith;
using testing::TulvoServer;
using tulvo::testing::TempDir;
using tulvo::testing::ZipFile;

// --- The manifest address

struct AddressCase {
  const char* name;
  const char* manifest_url;
  Expected<std::string, std::string> page;  // the page address or the shell's reason
  // The address text expected, or the rejection expected.
  Result<std::string> expected;
  // Whether manifest_address must read the window's page exactly once; otherwise it must not read
  // it at all.
  bool page_read;
};

constexpr char kPage[] = "https://Launcher.example:8443/tulvo/app/index.html?lang=ru#top";

// Helpers that make each table row read plainly: a readable page, an unreadable page with the
// shell's reason, and an expected address text.
Expected<std::string, std::string> page(std::string address) {
  return address;
}
Expected<std::string, std::string> unreadable(std::string reason) {
  return std::unexpected(std::move(reason));
}
Result<std::string> address(std::string text) {
  return text;
}

class ManifestAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ManifestAddress, IsTheAbsoluteTextAsSentOrResolvedAgainstThePage) {
  const AddressCase& c = GetParam();
  FakeWindow window;
  window.page = c.page;
  const Result<url::Reference> address = manifest_address(window, c.manifest_url);
  if (address) {
    EXPECT_EQ(Result<std::string>(address->text), c.expected);
    // The address handed on is the one that its text names.
    const auto reparsed = url::parse(address->text);
    ASSERT_TRUE(reparsed) << address->text;
    EXPECT_EQ(address->url, *reparsed);
  } else {
    EXPECT_EQ(Result<std::string>(std::unexpected(address.error())), c.expected);
  }
  EXPECT_EQ(window.page_reads, c.page_read ? 1 : 0);
}

// Names each instance after its case, so a failure shows which row broke.
std::string case_name(const ::testing::TestParamInfo<AddressCase>& param) {
  return param.param.name;
}

// Absolute text, even a drive-letter path, is kept byte for byte with its spaces. Relative text is
// trimmed, percent-encoded and resolved, then serialized, so the host is lowercased and the
// fragment dropped. For example, manifest.json against the page replaces index.html, giving
// .../tulvo/app/manifest.json. The page's own failures take the window-URL prefix, and resolution
// failures take the manifest prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestAddress,
    ::testing::Values(
        AddressCase{"AbsoluteKeptExactly", "  HTTPS://CDN.Example.COM/a/../m.json  ", page(kPage),
                    address("  HTTPS://CDN.Example.COM/a/../m.json  "), false},
        AddressCase{"AbsoluteWhilePageUnreadable", "http://127.0.0.1:9/m.json",
                    unreadable("window closed"), address("http://127.0.0.1:9/m.json"), false},
        AddressCase{"DriveLetterPathIsAnAddress", "C:\\tulvo\\manifest.json", page(kPage),
                    address("C:\\tulvo\\manifest.json"), false},
        AddressCase{"EmptyIsThePageWithoutFragment", "", page(kPage),
                    address("https://launcher.example:8443/tulvo/app/index.html?lang=ru"), true},
        AddressCase{"FileNameReplacesLastSegment", "manifest.json", page(kPage),
                    address("https://launcher.example:8443/tulvo/app/manifest.json"), true},
        AddressCase{"SpacesTrimmedAndEncoded", "  tulvo manifest.json ", page(kPage),
                    address("https://launcher.example:8443/tulvo/app/tulvo%20manifest.json"), true},
        AddressCase{"SingleSlashKeepsOrigin", "/m.json?v=2", page(kPage),
                    address("https://launcher.example:8443/m.json?v=2"), true},
        AddressCase{"DoubleSlashKeepsScheme", "//Other.Example/m.json", page(kPage),
                    address("https://other.example/m.json"), true},
        AddressCase{"PageUnreadable", "m.json", unreadable("the window is gone"),
                    Result<std::string>(
                        fail("Не удалось получить URL окна: runtime error: the window is gone")),
                    true},
        AddressCase{"PageNotAnAddress", "m.json", page("index.html"),
                    Result<std::string>(fail("Не удалось получить URL окна: invalid url: "
                                             "relative URL without a base")),
                    true},
        AddressCase{"PageCannotBeABase", "m.json", page("about:blank"),
                    Result<std::string>(fail("Недопустимый manifest URL: relative URL with a "
                                             "cannot-be-a-base base")),
                    true},
        AddressCase{"ResolutionFails", "https://[::1/m.json", page(kPage),
                    Result<std::string>(fail("Недопустимый manifest URL: invalid IPv6 address")),
                    true}),
    case_name);

// --- install_tulvo through the dispatcher

// A game folder, and a server that publishes a bundle under /tulvo/.
class InstallTulvo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game folder is real, and the temporary bundle goes to a folder of this test's own.
    system_.files.pass_through(game_.path());
    system_.files.use_temp_directory(temp_.path());
    // The executable lets the folder check pass, so later steps are reached.
    game_.write("sbox.exe", "MZ");
  }

  // Request paths the server has received, in order.
  std::vector<std::string> requested() const { return server_.requested(); }

  // With nullopt the manifestUrl member is left out entirely, which exercises the missing-key
  // path.
  std::string payload(std::optional<std::string> manifest_url) const {
    std::string text = "{\"gamePath\":" + json_string(game_.path().native());
    if (manifest_url)
      text += ",\"manifestUrl\":" + json_string(*manifest_url);
    return text + "}";
  }

  // Installed files are listed in the order the bundle holds them.
  std::string expected_result() const {
    return "{\"gamePath\":" + json_string(game_.path().native()) +
           R"(,"installedFiles":["tulvo/readme.txt","addons/tulvo.dll"]})";
  }

  TempDir temp_;
  TempDir game_;
  FakeSystem system_;
  // Two entries: a text file under tulvo/ and a 3000-byte dll under addons/.
  TulvoServer server_{{ZipFile{"tulvo/readme.txt", "read me"},
                       ZipFile{"addons/tulvo.dll", std::string(3000, 'x')}}};
};

TEST_F(InstallTulvo, ResolvesARelativeAddressAgainstThePageAndInstalls) {
  auto window = std::make_shared<FakeWindow>();
  // The page lies in /tulvo/, so manifest.json resolves to /tulvo/manifest.json with query and
  // fragment dropped. The server then also receives /tulvo/bundle.zip.
  window->page = server_.url("/tulvo/app.html?x=1#f");
  const auto outcome =
      call_json("install_tulvo", payload("manifest.json"), system_.system(), window);
  EXPECT_EQ(outcome.resolved, expected_result()) << outcome.error();
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_THAT(requested(), ElementsAre("/tulvo/manifest.json", "/tulvo/bundle.zip"));
  EXPECT_EQ(game_.read("tulvo/readme.txt"), "read me");
}

TEST_F(InstallTulvo, AbsoluteAddressInstallsWithoutReadingThePage) {
  auto window = std::make_shared<FakeWindow>();
  // An unreadable page shows that the absolute address is used without reading it.
  window->page = std::unexpected("no page");
  const auto outcome = call_json("install_tulvo", payload(server_.url("/tulvo/manifest.json")),
                                 system_.system(), window);
  EXPECT_EQ(outcome.resolved, expected_result()) << outcome.error();
  EXPECT_EQ(window->page_reads, 0);
}

// A drive-letter path parses as an address of scheme "c"; the download refuses it.
TEST_F(InstallTulvo, DriveLetterPathGoesToTheDownloadUnchanged) {
  auto window = std::make_shared<FakeWindow>();
  window->page = std::unexpected("no page");
  const auto outcome =
      call_json("install_tulvo", payload("C:\\tulvo\\manifest.json"), system_.system(), window);
  // The download rejects before any request reaches the server.
  EXPECT_THAT(outcome.error(), StartsWith("Не удалось получить manifest: "));
  EXPECT_EQ(window->page_reads, 0);
  EXPECT_THAT(requested(), IsEmpty());
}

TEST_F(InstallTulvo, FolderTestComesBeforeTheMissingAddress) {
  TempDir no_game;
  auto window = std::make_shared<FakeWindow>();
  const std::string no_game_payload = "{\"gamePath\":" + json_string(no_game.path().native()) + "}";
  // Order of checks: the folder first, then a missing or null manifestUrl. Both come before any
  // page read or fetch.
  EXPECT_EQ(call_json("install_tulvo", no_game_payload, system_.system(), window).error(),
            "В выбранной папке не найден sbox.exe");
  EXPECT_EQ(call_json("install_tulvo", payload(std::nullopt), system_.system(), window).error(),
            "Manifest URL не задан");
  const std::string null_url =
      "{\"gamePath\":" + json_string(game_.path().native()) + ",\"manifestUrl\":null}";
  EXPECT_EQ(call_json("install_tulvo", null_url, system_.system(), window).error(),
            "Manifest URL не задан");
  EXPECT_EQ(window->page_reads, 0);
  EXPECT_THAT(requested(), IsEmpty());
}

TEST_F(InstallTulvo, AddressErrorsRejectBeforeAnyDownload) {
  auto window = std::make_shared<FakeWindow>();
  // A relative address needs the page, so the page's failure rejects before anything is fetched.
  window->page = std::unexpected("webview destroyed");
  EXPECT_EQ(call_json("install_tulvo", payload("m.json"), system_.system(), window).error(),
            "Не удалось получить URL окна: runtime error: webview destroyed");
  EXPECT_THAT(requested(), IsEmpty());
}

TEST_F(InstallTulvo, PassesTheInstallationsErrorUnchanged) {
  auto window = std::make_shared<FakeWindow>();
  // /elsewhere/ has no manifest, so the fetch fails, and the error names the resolved address.
  window->page = server_.url("/elsewhere/");
  const auto outcome =
      call_json("install_tulvo", payload("manifest.json"), system_.system(), window);
  EXPECT_THAT(outcome.error(), StartsWith("Не удалось получить manifest: "));
  EXPECT_THAT(outcome.error(), HasSubstr("/elsewhere/manifest.json"));
  EXPECT_FALSE(outcome.resolved.has_value());
}

TEST_F(InstallTulvo, ShellRefusesAWindowThatIsNotAPlainWebViewWindow) {
  auto window = std::make_shared<FakeWindow>();
  // A webview label that differs from the window's makes the shell refuse the call before any
  // argument is decoded.
  window->view_label = "child";
  // Even arguments that would fail are not read: the refusal is the shell's own text.
  const auto outcome = call_json("install_tulvo", "{}", system_.system(), window);
  EXPECT_TRUE(outcome.handled);
  // The rejection is not an argument error even though the payload lacks gamePath.
  EXPECT_THAT(outcome.error(), Not(StartsWith("invalid args")));
  EXPECT_THAT(outcome.error(), HasSubstr("child"));
  EXPECT_EQ(window->page_reads, 0);
}

}  // namespace
}  // namespace tulvo::commands
