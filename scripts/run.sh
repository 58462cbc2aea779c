#!/usr/bin/env bash
# The program's main job as a user sees it: builds, then opens the launcher window on a local
# test front end (http://localhost:3000), whose page installs Tulvo from a loopback server into
# a temporary game folder. Without a display it runs under Xvfb, drives one installation
# through the page, and saves a screenshot of the window to build/launcher.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
demo=build/tests/shell/tulvo_launcher_demo
if [ ! -x "$demo" ]; then
  echo "run: $demo was not built" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the launcher window; close it to end."
  exec "$demo"
fi
shot="$PWD/build/launcher.png"
rm -f "$shot"
# Xvfb has no accessibility bus, so GTK need not wait for one; and WebKit's GPU compositing does
# not reach Xvfb's screen, which the screenshot is taken from.
NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" "$demo" --drive "$shot"
echo "Screenshot of the launcher window: $shot"
