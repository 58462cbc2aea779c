/*
 * Assembles the `AppContext` from the program's constants and the replaceable `BuiltInTexts`.
 * Parsing comes first: the front-end address, then the version, then the access rules resolved
 * from the built-in manifests and the capability. Each failure returns at once, as
 * `kContextFailure` followed by the cause. The embedded assets are moved behind the `AssetSource`
 * interface, and the rest of the context is filled from constants.
 */
#include "config/app_context.h"

#include <utility>

#include "config/icon_pixels.h"
#include "config/permissions.h"
#include "config/shell_script.h"

namespace tulvo::config {
namespace {

// For example, cause "x" yields the full prefix followed by "x".
std::unexpected<ErrorMessage> context_failure(std::string_view cause) {
  return fail(std::string(kContextFailure) + std::string(cause));
}

// Starts from the struct's defaults and changes only what differs: fixed size, centred, neither
// resizable nor maximizable, titled with the product name.
MainWindowSettings main_window(std::string_view label, const std::string& product_name) {
  MainWindowSettings w;
  w.label = std::string(label);
  w.app_path = std::string(kMainWindowAppPath);
  w.title = product_name;
  w.user_agent = std::string(kUserAgent);
  w.width = kMainWindowWidth;
  w.height = kMainWindowHeight;
  w.center = true;
  w.resizable = false;
  w.maximizable = false;
  w.background_color = Rgba{9, 6, 4, 255};
  return w;
}

}  // namespace

// The span views bytes owned by this object, so it is valid only while the asset set lives.
std::optional<std::span<const std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end())
    return std::nullopt;
  return std::span<const std::uint8_t>(it->second);
}

// Paths come out in the map's ascending byte order.
std::vector<std::string> EmbeddedAssets::list() const {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : files_)
    out.push_back(path);
  return out;
}

// An unknown page yields an empty list, not an error.
std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view page_path) const {
  auto it = hashes_.find(page_path);
  if (it == hashes_.end())
    return {};
  return it->second;
}

Result<AppContext> build_app_context(EmbeddedAssets assets, const BuiltInTexts& texts) {
  std::string product_name(kProductName);
  std::string version(texts.version);
  std::string identifier(kAppIdentifier);

  std::vector<MainWindowSettings> windows;
  windows.push_back(main_window(texts.window_label, product_name));

  SecuritySettings security;
  // The capability is referenced by the same identifier that `tulvo_capability` gives it.
  security.capabilities.emplace_back(kCapabilityId);

  // The address is parsed before anything else is built, so a bad address fails without touching
  // the manifests.
  auto frontend = url::parse(texts.frontend_url);
  if (!frontend)
    return context_failure(frontend.error().reason());

  BundleSettings bundle;
  bundle.icons.emplace_back(kIconPath);

  LauncherConfig config{
      .product_name = product_name,
      .version = std::move(version),
      .identifier = std::move(identifier),
      .windows = std::move(windows),
      .security = std::move(security),
      .tray_icon = false,
      .with_global_script = true,
      .build = BuildSettings{.frontend_url = *frontend,
                             .dev_url = std::nullopt,
                             .before_dev_command = std::nullopt,
                             .before_build_command = std::nullopt},
      .bundle = std::move(bundle),
      .plugins = {},
      .schema = std::nullopt,
      .main_binary_name = std::nullopt,
  };

  // `version` was already moved into the config, so the text is read again from `texts` for the
  // semantic version.
  std::string version_copy(texts.version);
  auto semver = parse_semver(version_copy);
  if (!semver)
    return context_failure(semver.error().text);
  ProductIdentity identity{
      .name = product_name,
      .version = std::move(*semver),
      .authors = kAuthors,
      .description = kDescription,
      .package_name = kPackageName,
  };

  // The same manifest map resolves the rules and is then stored in the table, so
  // `has_app_manifest` matches the table's manifests.
  ManifestMap manifests = build_command_manifests();
  auto rules = resolve_capability(
      tulvo_capability(texts.window_label, texts.frontend_url, texts.dev_origin), manifests);
  if (!rules)
    return context_failure(rules.error().text);
  // Only the front-end address's origin counts as local; the development origin is accepted only
  // through its remote pattern.
  AccessTable access(std::move(manifests), std::move(*rules), {PageOrigin::of(*frontend)});

  return AppContext{
      .config = std::move(config),
      .identity = std::move(identity),
      .app_icon = std::nullopt,
      .default_window_icon = Image{kIconPixels, kIconWidth, kIconHeight},
      .access = std::move(access),
      .assets = std::make_unique<EmbeddedAssets>(std::move(assets)),
      .global_scripts = {kShellScript},
  };
}

}  // namespace tulvo::config
