#!/usr/bin/env bash
# The program's main job as far as this platform can show it: build, then call the launcher's
# commands through the command caller, as the launcher's page would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
if [ -x build/tools/tulvo-call ]; then
  echo "get_app_info -> $(build/tools/tulvo-call get_app_info)"
  echo "get_status   -> $(build/tools/tulvo-call get_status '{}')"
else
  (cd build && ctest --output-on-failure -j "$(nproc)")
fi
