/*
 * Tests how a capability becomes grants and how the resulting access table decides on a command
 * call from a window or webview at a page. build_table follows the program's own path: it builds
 * the command manifests, resolves the capability against them, then makes an AccessTable whose
 * only local page origin is the front end's. The Grants tests inspect the resolved rules directly.
 * The AccessCheck fixture and the AccessRules tests pass commands, window labels and page
 * addresses to check and compare whether each call is accepted. LocalPages tests is_local_page on
 * its own.
 */
#include "config/access.h"

#include <set>

#include "config/constants.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

using ::testing::ElementsAre;

// Resolves against the manifests before moving them into the table. A failed resolution or an
// unparseable front-end address is only reported through EXPECT, because ASSERT cannot be used in
// a function that returns a value, and the dereferences that follow rely on both having succeeded.
AccessTable build_table(const AccessCapability& capability) {
  ManifestMap manifests = build_command_manifests();
  auto rules = resolve_capability(capability, manifests);
  EXPECT_TRUE(rules) << rules.error().text;
  auto frontend = url::parse(kFrontendUrl);
  EXPECT_TRUE(frontend);
  return AccessTable(std::move(manifests), std::move(*rules), {PageOrigin::of(*frontend)});
}

// The program's own capability, built from the main window label, the front-end address and the
// development origin constants.
AccessCapability tulvo() {
  return tulvo_capability(kMainWindowLabel, kFrontendUrl, kDevOrigin);
}

// Gives the local variant as the word local and otherwise the pattern's own text; if the variant
// holds no OriginPattern either, std::get throws.
std::string origin_text(const GrantContext& c) {
  if (std::holds_alternative<LocalOrigin>(c.origin))
    return "local";
  return std::get<OriginPattern>(c.origin).text();
}

TEST(Grants, AreTheProgramsCommandsTheShellDefaultsAndTheWindowClose) {
  auto rules = resolve_capability(tulvo(), build_command_manifests());
  ASSERT_TRUE(rules) << rules.error().text;

  // The expected keys are every program command, each shell command flagged as in the default set
  // under its shell key, and the window close, which the capability grants on its own.
  std::set<std::string> expected(kProgramCommands.begin(), kProgramCommands.end());
  for (const ShellCommand& c : kShellCommands) {
    if (c.in_default_set)
      expected.insert(shell_command_key(c.group, c.name));
  }
  expected.insert("shell:window|close");
  std::set<std::string> keys;
  for (const auto& [key, contexts] : rules->allowed)
    keys.insert(key);
  EXPECT_EQ(keys, expected);
  // No key twice: as many grants as the three permissions allow commands.
  const ManifestMap manifests = build_command_manifests();
  // Counts the commands the permissions allow rather than distinct keys, so equality with
  // allowed.size() shows that no command is granted twice. The app manifest contributes its tulvo
  // permission, and each shell manifest with a default set contributes every permission in that
  // set.
  std::size_t allowed_by_permissions =
      manifests.at(std::string(kAppManifestKey)).permissions.at("tulvo").allowed_commands.size() +
      1;  // the window close
  for (const auto& [name, m] : manifests) {
    // Only manifests whose name carries the shell prefix and that declare a default set are
    // counted; the app manifest and all others are skipped.
    if (!name.starts_with(std::string(kShellManifestKey) + ":") || !m.default_set)
      continue;
    for (const std::string& id : m.default_set->permissions)
      allowed_by_permissions += m.permissions.at(id).allowed_commands.size();
  }
  EXPECT_EQ(rules->allowed.size(), allowed_by_permissions);
  EXPECT_TRUE(rules->allowed.contains("shell:app|name"));
  EXPECT_TRUE(rules->allowed.contains("shell:app|version"));
  EXPECT_TRUE(rules->allowed.contains("shell:app|identifier"));

  // In key order: the program's names up to "p...", the shell's, then the program's "u..." and
  // "v..." names.
  std::vector<std::string> order;
  for (const auto& [key, contexts] : rules->allowed)
    order.push_back(key);
  // Keys compare byte by byte, and 's' sorts after 'p' and before 'u', so the four shell keys fall
  // between pick_game_directory and uninstall_tulvo.
  EXPECT_THAT(order, ElementsAre("close_game", "detect_game_candidates", "get_app_info",
                                 "get_status", "install_tulvo", "launch_game", "launch_steam",
                                 "open_external", "pick_game_directory", "shell:app|identifier",
                                 "shell:app|name", "shell:app|version", "shell:window|close",
                                 "uninstall_tulvo", "validate_game_directory"));

  // The program's capability only grants: it has no deny entries and no scopes, and the app
  // manifest was found.
  EXPECT_TRUE(rules->denied.empty());
  EXPECT_TRUE(rules->command_scopes.empty());
  EXPECT_TRUE(rules->global_scopes.empty());
  EXPECT_TRUE(rules->has_app_manifest);
}

TEST(Grants, EveryGrantHasTheSameFiveContexts) {
  auto rules = resolve_capability(tulvo(), build_command_manifests());
  ASSERT_TRUE(rules);
  const std::string frontend(kFrontendUrl), dev(kDevOrigin);
  for (const auto& [key, contexts] : rules->allowed) {
    std::vector<std::string> origins;
    for (const GrantContext& c : contexts) {
      origins.push_back(origin_text(c));
      ASSERT_EQ(c.windows.size(), 1u) << key;
      EXPECT_EQ(c.windows[0].text(), "main") << key;
      EXPECT_TRUE(c.webviews.empty()) << key;
      EXPECT_FALSE(c.scope) << key;
    }
    EXPECT_THAT(origins, ElementsAre("local", frontend, frontend + "/**", dev, dev + "/*")) << key;
  }
}

// Resolution fails outright instead of skipping the bad entry. The cases are a window glob with an
// unclosed bracket, a remote origin with a :id path segment, and four references that resolve to
// no permission; each error message names the reference exactly as given.
TEST(Grants, ResolutionFailsOnBadPatternsAndUnknownPermissions) {
  ManifestMap manifests = build_command_manifests();
  AccessCapability bad_window = tulvo();
  bad_window.windows = {"[main"};
  EXPECT_FALSE(resolve_capability(bad_window, manifests));

  AccessCapability bad_origin = tulvo();
  bad_origin.remote_origins.push_back("https://e.com/:id");
  EXPECT_FALSE(resolve_capability(bad_origin, manifests));

  for (const char* reference :
       {"allow-everything", "shell:nothing", "nowhere:default", "shell:window:allow-fly"}) {
    AccessCapability unknown = tulvo();
    unknown.permissions.push_back(reference);
    auto rules = resolve_capability(unknown, manifests);
    ASSERT_FALSE(rules) << reference;
    EXPECT_EQ(rules.error().text, std::string("Permission ") + reference + " not found");
  }
}

// One call to check: the command, the window label, the page address, and whether the call should
// be accepted.
struct Call {
  const char* command;
  const char* window;
  const char* page;
  bool accepted;
};

class AccessCheck : public ::testing::Test {
 protected:
  // Passes an empty webview label and the page as a string_view, so check parses the address
  // itself. Every refusal, whatever its cause, must carry the same ACL message naming the command.
  void expect_calls(const AccessTable& table, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
      auto result = table.check(c.command, c.window, "", std::string_view(c.page));
      EXPECT_EQ(result.has_value(), c.accepted)
          << c.command << " from window " << c.window << " at " << c.page;
      if (!result) {
        EXPECT_EQ(result.error().text, std::string("Command ") + c.command + " not allowed by ACL");
      }
    }
  }

  // Built for each test from the program's own capability, so the AccessCheck tests run against
  // the real grant set.
  AccessTable table_ = build_table(tulvo());
};

// The front end's origin is local, so https on that host at the default port is accepted at any
// path, including an explicit :443. /elsewhere lies outside the /tulvo/app pattern but is still
// accepted because it is local.
TEST_F(AccessCheck, FrontendOriginIsLocalAtAnyPath) {
  expect_calls(
      table_,
      {
          {"get_status", "main", "https://velmorak.com/tulvo/app", true},
          {"get_status", "main", "https://velmorak.com/", true},
          {"install_tulvo", "main", "https://velmorak.com/elsewhere/page?x=1#top", true},
          {"get_app_info", "main", "https://velmorak.com/tulvo/app/deeper", true},
          {"shell:app|name", "main", "https://velmorak.com/tulvo/app", true},
          {"shell:window|close", "main", "https://velmorak.com:443/", true},
          // The front-end host over http or on another port is neither local nor a pattern's.
          {"get_status", "main", "http://velmorak.com/tulvo/app", false},
          {"get_status", "main", "https://velmorak.com:8443/tulvo/app", false},
          {"get_status", "main", "https://www.velmorak.com/tulvo/app", false},
          {"get_status", "main", "https://evil.example/tulvo/app", false},
      });
}

TEST_F(AccessCheck, DevelopmentOriginAtAnyPathQueryOrFragment) {
  expect_calls(table_,
               {
                   {"get_status", "main", "http://localhost:3000", true},
                   {"get_status", "main", "http://localhost:3000/", true},
                   {"launch_game", "main", "http://localhost:3000/a/b/index.html?x=1#f", true},
                   {"shell:app|version", "main", "http://localhost:3000/#only-fragment", true},
                   {"get_status", "main", "http://localhost:3001/", false},
                   {"get_status", "main", "https://localhost:3000/", false},
                   {"get_status", "main", "http://localhost/", false},
                   {"get_status", "main", "http://127.0.0.1:3000/", false},
                   {"get_status", "main", "not an address", false},
               });
}

// Nothing is case-folded or trimmed, and '-' does not stand for '_'. Names that are never granted,
// such as create_window and the empty name, are refused like any other unknown command.
TEST_F(AccessCheck, NamesAreComparedByteForByte) {
  // From window `main` on the front end, where every granted name is accepted.
  for (const char* command : {"Get_Status", "get_status ", " get_status", "get-status", "",
                              "create_window", "shell:window|create", "SHELL:app|name"}) {
    expect_calls(table_, {{command, "main", "https://velmorak.com/tulvo/app", false}});
  }
}

// Window labels are also compared exactly: a different case, a suffix, a trailing space and the
// empty label all fail, on the front end and on the development origin alike.
TEST_F(AccessCheck, OnlyWindowMainMayCall) {
  for (const char* page : {"https://velmorak.com/tulvo/app", "http://localhost:3000/"}) {
    for (const char* window : {"other", "Main", "main2", "main ", ""}) {
      expect_calls(table_, {{"get_status", window, page, false}});
    }
  }
}

// The result lists only the contexts that matched. On the front end at /x that is only local,
// because the address patterns cover /tulvo/app and below. On the development origin at /x both of
// its patterns match, and local does not.
TEST_F(AccessCheck, AnAcceptedCallCarriesTheMatchingContexts) {
  auto local = table_.check("get_status", "main", "", std::string_view("https://velmorak.com/x"));
  ASSERT_TRUE(local);
  ASSERT_EQ(local->contexts.size(), 1u);
  EXPECT_EQ(origin_text(*local->contexts[0]), "local");

  auto dev = table_.check("get_status", "main", "", std::string_view("http://localhost:3000/x"));
  ASSERT_TRUE(dev);
  std::vector<std::string> origins;
  for (const GrantContext* c : dev->contexts)
    origins.push_back(origin_text(*c));
  EXPECT_THAT(origins, ElementsAre("http://localhost:3000", "http://localhost:3000/*"));
}

// Passing an already parsed URL must give the same answers as passing the string form.
TEST_F(AccessCheck, AParsedPageGivesTheSameAnswers) {
  auto page = url::parse("http://localhost:3000/app");
  ASSERT_TRUE(page);
  EXPECT_TRUE(table_.check("get_status", "main", "", *page));
  EXPECT_FALSE(table_.check("get_status", "other", "", *page));
}

// The deny permission refuses get_status with the usual ACL message even though the tulvo
// permission grants it; the other grants stay in force.
TEST(AccessRules, ADenyPermissionOutweighsTheGrant) {
  AccessCapability capability = tulvo();
  capability.permissions.push_back("deny-get-status");
  AccessTable table = build_table(capability);
  auto refused = table.check("get_status", "main", "", std::string_view(kFrontendUrl));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Command get_status not allowed by ACL");
  EXPECT_TRUE(table.check("get_app_info", "main", "", std::string_view(kFrontendUrl)));
}

// With the window patterns cleared and a webview pattern set, the webview label decides. Window
// any in webview main-view is accepted, while window main in another webview is refused.
TEST(AccessRules, WebviewPatternsAlsoAdmitACall) {
  AccessCapability capability = tulvo();
  capability.windows.clear();
  capability.webviews = {"main-view"};
  AccessTable table = build_table(capability);
  EXPECT_TRUE(table.check("get_status", "any", "main-view", std::string_view(kFrontendUrl)));
  EXPECT_FALSE(table.check("get_status", "main", "other", std::string_view(kFrontendUrl)));
}

// With has_app_manifest clear and no grants, a local page may call a program command from any
// window. The development origin is not admitted, and shell commands still need a grant.
TEST(AccessRules, WithoutAnAppManifestLocalPagesCallProgramCommandsFreely) {
  ManifestMap manifests = build_command_manifests();
  ResolvedAccess rules;  // no grants at all, flag clear
  auto frontend = url::parse(kFrontendUrl);
  ASSERT_TRUE(frontend);
  AccessTable table(std::move(manifests), std::move(rules), {PageOrigin::of(*frontend)});
  EXPECT_TRUE(table.check("get_status", "any", "", std::string_view("https://velmorak.com/")));
  EXPECT_FALSE(table.check("get_status", "any", "", std::string_view("http://localhost:3000/")));
  EXPECT_FALSE(table.check("shell:app|name", "any", "", std::string_view("https://velmorak.com/")));
}

// Scheme, host and port are compared with the listed origins. Case in scheme and host is ignored,
// an explicit 443 equals the default port, and user info is ignored. A trailing dot, a subdomain,
// a longer host, a different host after user info, an IPv6 literal, or another port or scheme is
// not local.
TEST(LocalPages, SameSchemeHostAndPortAsTheFrontend) {
  auto frontend = url::parse(kFrontendUrl);
  ASSERT_TRUE(frontend);
  std::vector<PageOrigin> local = {PageOrigin::of(*frontend)};
  struct Case {
    const char* page;
    bool local;
  };
  const Case cases[] = {
      {"https://velmorak.com/", true},
      {"https://velmorak.com:443/any?q#f", true},
      {"https://velmorak.com/tulvo/app", true},
      {"HTTPS://VELMORAK.COM/Tulvo", true},
      {"https://user:pw@velmorak.com/", true},
      {"http://velmorak.com/", false},
      {"http://velmorak.com:443/", false},
      {"https://velmorak.com:444/", false},
      {"https://velmorak.com:0/", false},
      {"https://velmorak.com./", false},
      {"https://sub.velmorak.com/", false},
      {"https://velmorak.com.evil.example/", false},
      {"https://velmorak.com@evil.example/", false},
      {"https://[::1]/", false},
      {"http://localhost:3000/", false},
  };
  for (const Case& c : cases) {
    auto page = url::parse(c.page);
    ASSERT_TRUE(page) << c.page;
    EXPECT_EQ(is_local_page(*page, local), c.local) << c.page;
  }
}

}  // namespace
}  // namespace tulvo::config
