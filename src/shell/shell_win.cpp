#include "shell/shell.h"

// The Windows shell would host window `main` in a WebView2 web view. No package reachable to
// this build provides WebView2's SDK, and its interfaces are not to be declared by hand, so
// the shell cannot be built here: start-up ends with the entry's "failed to run Tirnel Tulvo
// launcher: " and this reason. With the SDK, this file becomes the WebView2 shell over the
// same call channel (channel.h) as the GTK one.
namespace tulvo::shell {

Result<std::unique_ptr<App>> Builder::build(config::AppContext /*context*/) && {
  return fail(
      "the Windows web view is not part of this build: WebView2's SDK was not available when "
      "it was made");
}

}  // namespace tulvo::shell
