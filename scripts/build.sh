#!/usr/bin/env bash
# Configures and builds the Linux tree in build/, warnings as errors. The settings are the same
# for every script that builds it (tests, CI, the main job), so going from one to another
# rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULVO_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)"
