/*
 * Checks the context the launcher builds from its embedded assets and built-in texts:
 * configuration values, the front-end address, the single main window and its flags, the product
 * identity, icons, scripts, the asset source and the access table. BuiltContext builds the context
 * in SetUp for each test, and a failed build stops the test before any value is read. The last
 * test passes broken built-in texts and expects the build to fail with the context failure prefix
 * followed by the parser's own cause.
 */
#include "config/app_context.h"

#include <regex>
#include <utility>

#include "base/version.h"
#include "config/icon_pixels.h"
#include "config/shell_script.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class BuiltContext : public ::testing::Test {
 protected:
  // The built value is moved into a unique_ptr because the fixture exists before the build runs. A
  // failing ASSERT here ends the test and leaves context_ null.
  void SetUp() override {
    auto built = build_app_context(EmbeddedAssets());
    ASSERT_TRUE(built) << built.error().text;
    context_ = std::make_unique<AppContext>(std::move(*built));
  }
  std::unique_ptr<AppContext> context_;
};

// The version must equal both the literal and the APP_VERSION build define, so changing one
// without the other fails here. The security, tray, bundle and plugin settings are expected unset
// or off, except the global script and the bootstrapper download.
TEST_F(BuiltContext, ConfigurationValues) {
  const LauncherConfig& c = context_->config;
  EXPECT_EQ(c.product_name, "Tirnel Tulvo");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.version, APP_VERSION);
  EXPECT_EQ(c.identifier, kAppIdentifier);
  // A reverse-domain name ending in the product's short name. (std::regex: GoogleTest's own
  // regular expressions on Windows know no brackets or groups.)
  EXPECT_TRUE(std::regex_match(c.identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+)+\.tulvo)")))
      << c.identifier;
  EXPECT_THAT(c.security.capabilities, ElementsAre("tulvo"));
  EXPECT_FALSE(c.security.csp);
  EXPECT_FALSE(c.security.dev_csp);
  EXPECT_FALSE(c.security.freeze_prototype);
  EXPECT_FALSE(c.security.asset_protocol_enabled);
  EXPECT_TRUE(c.security.asset_protocol_scope.empty());
  EXPECT_FALSE(c.security.disable_asset_csp_modification);
  EXPECT_FALSE(c.security.isolation);
  EXPECT_TRUE(c.security.headers.empty());
  EXPECT_FALSE(c.tray_icon);
  EXPECT_TRUE(c.with_global_script);
  EXPECT_THAT(c.bundle.icons, ElementsAre("icons/icon.ico"));
  EXPECT_EQ(c.bundle.webview_install_mode, WebviewInstallMode::kDownloadBootstrapper);
  EXPECT_TRUE(c.bundle.webview_install_silent);
  EXPECT_FALSE(c.bundle.fixed_runtime_path);
  EXPECT_TRUE(c.plugins.empty());
  EXPECT_FALSE(c.schema);
  EXPECT_FALSE(c.main_binary_name);
}

// The front-end address must be https with no explicit port, query or fragment. No development
// address or build commands are set.
TEST_F(BuiltContext, FrontendIsAnHttpsAddressOnTheMakersHost) {
  const BuildSettings& b = context_->config.build;
  EXPECT_EQ(b.frontend_url.href(), kFrontendUrl);
  EXPECT_EQ(b.frontend_url.scheme(), "https");
  EXPECT_FALSE(b.frontend_url.port());
  EXPECT_EQ(b.frontend_url.path(), "/tulvo/app");
  EXPECT_FALSE(b.frontend_url.query());
  EXPECT_FALSE(b.frontend_url.fragment());
  // The identifier's domain is the front end's host, reversed.
  ASSERT_TRUE(b.frontend_url.host());
  EXPECT_EQ(std::string(*b.frontend_url.host()), "velmorak.com");
  EXPECT_THAT(context_->config.identifier, StartsWith("com.velmorak."));
  EXPECT_FALSE(b.dev_url);
  EXPECT_FALSE(b.before_dev_command);
  EXPECT_FALSE(b.before_build_command);
}

// Width and height are compared exactly as doubles. The user agent must match both the literal and
// the USER_AGENT build define.
TEST_F(BuiltContext, MainWindow) {
  ASSERT_EQ(context_->config.windows.size(), 1u);
  const MainWindowSettings& w = context_->config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.app_path, "index.html");
  EXPECT_EQ(w.title, "Tirnel Tulvo");
  EXPECT_EQ(w.width, 740.0);
  EXPECT_EQ(w.height, 480.0);
  EXPECT_EQ(w.user_agent, "TirnelTulvoLauncher/0.1.0");
  EXPECT_EQ(w.user_agent, USER_AGENT);
  EXPECT_EQ(w.background_color, (Rgba{9, 6, 4, 255}));
}

TEST_F(BuiltContext, MainWindowFlags) {
  // The program's own three, then the shell's defaults that the window keeps.
  struct Flag {
    const char* key;
    // A pointer to the bool member, so one loop checks every flag and reports the failing
    // configuration key.
    bool MainWindowSettings::*member;
    bool value;
  };
  const Flag flags[] = {
      {"center", &MainWindowSettings::center, true},
      {"resizable", &MainWindowSettings::resizable, false},
      {"maximizable", &MainWindowSettings::maximizable, false},
      {"create", &MainWindowSettings::create, true},
      {"visible", &MainWindowSettings::visible, true},
      {"focus", &MainWindowSettings::focus, true},
      {"focusable", &MainWindowSettings::focusable, true},
      {"decorations", &MainWindowSettings::decorations, true},
      {"shadow", &MainWindowSettings::shadow, true},
      {"minimizable", &MainWindowSettings::minimizable, true},
      {"closable", &MainWindowSettings::closable, true},
      {"dragDropEnabled", &MainWindowSettings::drag_drop_enabled, true},
      {"generalAutofillEnabled", &MainWindowSettings::general_autofill_enabled, true},
      {"fullscreen", &MainWindowSettings::fullscreen, false},
      {"maximized", &MainWindowSettings::maximized, false},
      {"transparent", &MainWindowSettings::transparent, false},
      {"alwaysOnTop", &MainWindowSettings::always_on_top, false},
      {"alwaysOnBottom", &MainWindowSettings::always_on_bottom, false},
      {"visibleOnAllWorkspaces", &MainWindowSettings::visible_on_all_workspaces, false},
      {"contentProtected", &MainWindowSettings::content_protected, false},
      {"skipTaskbar", &MainWindowSettings::skip_taskbar, false},
      {"incognito", &MainWindowSettings::incognito, false},
      {"zoomHotkeysEnabled", &MainWindowSettings::zoom_hotkeys_enabled, false},
      {"browserExtensionsEnabled", &MainWindowSettings::browser_extensions_enabled, false},
      {"useHttpsScheme", &MainWindowSettings::use_https_scheme, false},
      {"javascriptDisabled", &MainWindowSettings::javascript_disabled, false},
  };
  const MainWindowSettings& w = context_->config.windows.at(0);
  for (const Flag& f : flags)
    EXPECT_EQ(w.*f.member, f.value) << f.key;

  // Left to the shell.
  const std::pair<const char*, bool> unset[] = {
      {"x", w.x.has_value()},
      {"y", w.y.has_value()},
      {"minWidth", w.min_width.has_value()},
      {"minHeight", w.min_height.has_value()},
      {"maxWidth", w.max_width.has_value()},
      {"maxHeight", w.max_height.has_value()},
      {"theme", w.theme.has_value()},
      {"devtools", w.devtools.has_value()},
      {"backgroundThrottling", w.background_throttling.has_value()},
      {"additionalBrowserArgs", w.additional_browser_args.has_value()},
      {"windowClassname", w.window_classname.has_value()},
      {"parent", w.parent.has_value()},
      {"proxyUrl", w.proxy_url.has_value()},
      {"dataDirectory", w.data_directory.has_value()},
      {"windowEffects", w.window_effects.has_value()},
      {"preventOverflow", w.prevent_overflow.has_value()},
  };
  for (const auto& [key, set] : unset)
    EXPECT_FALSE(set) << key;
}

TEST_F(BuiltContext, ProductIdentity) {
  const ProductIdentity& id = context_->identity;
  EXPECT_EQ(id.name, "Tirnel Tulvo");
  // The version is major 0, minor 1, patch 0, with no pre-release or build parts, and it prints
  // back as the configuration's version text.
  EXPECT_EQ(id.version, (SemVer{0, 1, 0, {}, {}}));
  EXPECT_EQ(id.version.to_string(), context_->config.version);
  EXPECT_EQ(id.authors, "velmorak");
  EXPECT_EQ(id.description, "Лаунчер и установщик Tirnel Tulvo");
  EXPECT_EQ(id.package_name, "tirnel-tulvo-launcher");
  // Three separate texts with the same content.
  EXPECT_NE(id.name.data(), context_->config.product_name.data());
  EXPECT_NE(context_->config.windows[0].title->data(), context_->config.product_name.data());
}

TEST_F(BuiltContext, IconsScriptsAndAssets) {
  EXPECT_FALSE(context_->app_icon);
  const Image& icon = context_->default_window_icon;
  // 32 by 32 RGBA pixels make 32*32*4 = 4096 bytes.
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), kIconPixels.data());  // referenced, not copied

  ASSERT_EQ(context_->global_scripts.size(), 1u);
  // The single global script is kShellScript itself, compared by address.
  EXPECT_EQ(context_->global_scripts[0].data(), kShellScript.data());

  ASSERT_TRUE(context_->assets);
  AssetSource& assets = *context_->assets;
  // The default EmbeddedAssets serves nothing: after setup there is no file, even for the empty
  // name, the listing is empty and there are no CSP hashes.
  assets.setup();
  EXPECT_FALSE(assets.get("index.html"));
  EXPECT_FALSE(assets.get(""));
  EXPECT_TRUE(assets.list().empty());
  EXPECT_TRUE(assets.csp_hashes("index.html").empty());
}

// The table holds exactly the manifests that build_command_manifests produces. It accepts the
// front end's origin over https at any path but refuses it over http.
TEST_F(BuiltContext, AccessTableCarriesManifestsAndRules) {
  const AccessTable& access = context_->access;
  EXPECT_EQ(access.manifests(), build_command_manifests());
  EXPECT_TRUE(access.rules().has_app_manifest);
  EXPECT_TRUE(access.rules().denied.empty());
  EXPECT_TRUE(access.check("get_app_info", "main", "", std::string_view(kFrontendUrl)));
  EXPECT_TRUE(access.check("get_app_info", "main", "", std::string_view("https://velmorak.com/")));
  EXPECT_FALSE(access.check("get_app_info", "main", "", std::string_view("http://velmorak.com/")));
}

// Each case changes one or two built-in texts. The error must start with kContextFailure and
// contain the parser's message; a port of 99999, for example, gives invalid port.
TEST(BuildAppContext, ABuiltInTextThatDoesNotParseFailsTheBuild) {
  struct Case {
    const char* what;
    BuiltInTexts texts;
    const char* cause;
  };
  const Case cases[] = {
      {"front-end address", {.frontend_url = "velmorak.com/tulvo/app"}, "relative URL"},
      {"front-end port", {.frontend_url = "https://velmorak.com:99999/tulvo/app"}, "invalid port"},
      {"front-end as a pattern",
       {.frontend_url = "https://velmorak.com/tulvo/(app)"},
       "invalid origin pattern"},
      {"version", {.version = "0.1"}, "invalid semantic version"},
      {"development origin", {.dev_origin = "http://localhost:3000:1"}, "invalid origin pattern"},
      {"window pattern", {.window_label = "[main"}, "invalid glob pattern"},
      // The front-end address is parsed before the version.
      {"front-end address and version",
       {.frontend_url = "velmorak.com/tulvo/app", .version = "0.1"},
       "relative URL"},
  };
  // In the last case both texts are broken, yet only the address's cause is expected, so the build
  // stops at the first failure.
  for (const Case& c : cases) {
    auto built = build_app_context(EmbeddedAssets(), c.texts);
    ASSERT_FALSE(built) << c.what;
    EXPECT_THAT(built.error().text, StartsWith(std::string(kContextFailure))) << c.what;
    EXPECT_THAT(built.error().text, HasSubstr(c.cause)) << c.what;
  }
}

}  // namespace
}  // namespace tulvo::config
