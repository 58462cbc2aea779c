#pragma once

#include <string_view>

#include "base/version.h"

// The launcher's fixed identity and addresses. Everything the program is configured with is a
// constant; the maker's host and domain appear here and nowhere else.
namespace tulvo::config {

// The maker: its web host serves the front end, and its domain, reversed, starts the
// application identifier.
inline constexpr std::string_view kMakerName = "velmorak";

// The page that window `main` loads: https on the maker's host, default port, no query or
// fragment.
inline constexpr std::string_view kFrontendUrl = "https://velmorak.com/tulvo/app";

// The application identifier: the maker's domain reversed, then the product's short name.
// The shell names the web view's data folder after it.
inline constexpr std::string_view kAppIdentifier = "com.velmorak.tulvo";

// The origin from which a front end under development may call commands.
inline constexpr std::string_view kDevOrigin = "http://localhost:3000";

inline constexpr std::string_view kProductName = "Tirnel Tulvo";
inline constexpr std::string_view kVersionText = APP_VERSION;
inline constexpr std::string_view kUserAgent = USER_AGENT;
inline constexpr std::string_view kAuthors = kMakerName;
inline constexpr std::string_view kDescription = "Лаунчер и установщик Tirnel Tulvo";
inline constexpr std::string_view kPackageName = "tirnel-tulvo-launcher";

// Window `main`.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowAppPath = "index.html";
inline constexpr double kMainWindowWidth = 740;
inline constexpr double kMainWindowHeight = 480;

// The one capability of the configuration, and the packaging icon.
inline constexpr std::string_view kCapabilityId = "tulvo";
inline constexpr std::string_view kIconPath = "icons/icon.ico";

}  // namespace tulvo::config
