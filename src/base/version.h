#pragma once

namespace tulvo {

// The program's version. It is reported to the page, names the temporary bundle and is part
// of the user agent of every download.
inline constexpr char APP_VERSION[] = "0.1.0";

// The user agent of the downloads and of the web view: "TirnelTulvoLauncher/" + APP_VERSION.
inline constexpr char USER_AGENT[] = "TirnelTulvoLauncher/0.1.0";

}  // namespace tulvo
