#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "config/access.h"
#include "config/constants.h"
#include "config/semver.h"
#include "url/url.h"

// The application context: everything the web-view shell is started with, built once from
// the program's constants.
namespace tulvo::config {

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Theme { kLight, kDark };

// The settings of window `main`, by the shell's window keys. Unset optionals leave the
// choice to the shell.
struct MainWindowSettings {
  std::string label;
  // The page of the window as an app path: "index.html" stands for the front-end address
  // itself; any other path is resolved against it.
  std::string app_path = "index.html";
  std::optional<std::string> title;
  double width = 800;
  double height = 600;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  std::optional<std::string> user_agent;  // replaces the web view's own
  std::optional<Rgba> background_color;

  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool minimizable = true;
  bool closable = true;
  bool drag_drop_enabled = true;
  bool general_autofill_enabled = true;

  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;

  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<Theme> theme;  // none: follow the system
  std::optional<bool> devtools;
  std::optional<bool> background_throttling;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> window_classname;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;  // none: the shell's folder for the identifier
  std::optional<std::vector<std::string>> window_effects;  // effect names; none: no effects
  std::optional<bool> prevent_overflow;
};

// How the installer provides the Windows web-view runtime.
enum class WebviewInstallMode {
  kDownloadBootstrapper,  // fetch the bootstrapper and run it
  kEmbedBootstrapper,
  kOfflineInstaller,
  kFixedRuntime,
  kSkip,
};

struct SecuritySettings {
  std::vector<std::string> capabilities;  // references by identifier
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool disable_asset_csp_modification = false;
  bool isolation = false;
  std::map<std::string, std::string> headers;
};

struct BuildSettings {
  url::Url frontend_url;
  std::optional<url::Url> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
};

struct BundleSettings {
  std::vector<std::string> icons;
  WebviewInstallMode webview_install_mode = WebviewInstallMode::kDownloadBootstrapper;
  bool webview_install_silent = true;
  std::optional<std::string> fixed_runtime_path;  // set only in kFixedRuntime mode
};

struct LauncherConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<MainWindowSettings> windows;
  SecuritySettings security;
  bool tray_icon = false;
  bool with_global_script = false;  // inject the global script list into every page
  BuildSettings build;
  BundleSettings bundle;
  std::unordered_map<std::string, std::string> plugins;  // plug-in name to its JSON settings
  std::optional<std::string> schema;
  std::optional<std::string> main_binary_name;
};

struct ProductIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// An image of constant data: RGBA bytes, 8 bits a channel, rows from top to bottom.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The shell's source of the documents it serves from the program's own data.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual void setup() = 0;
  // The asset at a path, if any.
  virtual std::optional<std::span<const std::uint8_t>> get(std::string_view path) const = 0;
  virtual std::vector<std::string> list() const = 0;
  // The content-security hashes of a page.
  virtual std::vector<std::string> csp_hashes(std::string_view page_path) const = 0;
};

// The embedded documents with their content-security hashes. The launcher's set is empty:
// the page and everything it loads come from the remote front end.
class EmbeddedAssets final : public AssetSource {
 public:
  EmbeddedAssets() = default;

  void setup() override {}
  std::optional<std::span<const std::uint8_t>> get(std::string_view path) const override;
  std::vector<std::string> list() const override;
  std::vector<std::string> csp_hashes(std::string_view page_path) const override;

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
  std::map<std::string, std::vector<std::string>, std::less<>> hashes_;
};

struct AppContext {
  LauncherConfig config;
  ProductIdentity identity;
  std::optional<std::span<const std::uint8_t>> app_icon;
  Image default_window_icon;
  AccessTable access;
  std::unique_ptr<AssetSource> assets;
  std::vector<std::string_view> global_scripts;
};

// The texts from which the context is built. The defaults are the program's constants; a
// test may replace one to see the build fail.
struct BuiltInTexts {
  std::string_view frontend_url = kFrontendUrl;
  std::string_view version = kVersionText;
  std::string_view dev_origin = kDevOrigin;
  std::string_view window_label = kMainWindowLabel;
};

// The message that starts the text of a failed build; the parse error's text follows.
inline constexpr std::string_view kContextFailure =
    "unexpected error while building the application context: ";

// Builds the context, taking over the embedded-asset set. The program's texts always parse;
// an error here means a constant was changed into something invalid, and the program entry
// ends the process with exit status 101.
Result<AppContext> build_app_context(EmbeddedAssets assets, const BuiltInTexts& texts = {});

}  // namespace tulvo::config
