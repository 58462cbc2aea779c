#!/usr/bin/env bash
# Configures and builds the Linux tree in build/ (warnings are errors under CI).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULVO_WERROR=$werror >/dev/null
cmake --build build -j "$(nproc)"
