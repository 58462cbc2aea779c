#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build through ctest, then
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
if [ -f scripts/test-windows.sh ]; then
  bash scripts/test-windows.sh
fi
