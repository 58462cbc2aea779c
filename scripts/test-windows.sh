#!/usr/bin/env bash
# Cross-builds the Windows tree in build-win/ with mingw-w64, with libcurl, libzip and
# cpp-httplib from scripts/build-windows-deps.sh (built on the first run, then taken from its
# cache), and runs every Windows test under Wine (64-bit), in a fresh Wine prefix of its own
# that is removed afterwards. Wine runs the console test programs without a display, through
# tests/wine_run.sh (a fixed address-space layout; it says why a program failed silently);
# ctest runs those with HTTPS servers through the TLS front of tests/http/tls_front. Fails when
# the build or a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-win
deps=$(bash scripts/build-windows-deps.sh | paste -s -d ';')
# Warnings are errors, always: one setting, so that no run builds the tree again for another.
# Only the configuration's own notes are shown.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTULVO_WERROR=ON \
  -DTULVO_WINDOWS_DEPS="$deps" |
  { grep "Tirnel Tulvo:" || true; }
cmake --build "$build" -j "$(nproc)"

wine=$(command -v /usr/lib/wine/wine64 wine64 wine 2>/dev/null | head -n 1 || true)
if [ -z "$wine" ]; then
  echo "test-windows: Wine is not installed (Debian packages wine64 and wine)" >&2
  exit 1
fi
wineserver=$(command -v /usr/lib/wine/wineserver wineserver 2>/dev/null | head -n 1 || true)

scratch=$(mktemp -d)
cleanup() {
  [ -n "$wineserver" ] && WINEPREFIX="$scratch/prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer at the prefix's start: the tests need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
echo "test-windows: making a fresh Wine prefix"
# Through the tests' runner, as the tests: without address-space randomization, and saying why
# when it fails.
if ! bash tests/wine_run.sh "$wine" wineboot -i >"$scratch/wineboot.log" 2>&1; then
  cat "$scratch/wineboot.log" >&2
  echo "test-windows: the Wine prefix could not be made" >&2
  exit 1
fi
[ -n "$wineserver" ] && "$wineserver" -w

# Every test program must start under Wine, which has no icu.dll: the platform layer loads the
# system's ICU at run time and falls back without it, so no program may import it. One that
# does fails the run here instead of being left out unseen.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  importers=()
  while IFS= read -r exe; do
    if "$objdump" -p "$exe" | grep -i "DLL Name: icu.dll" >/dev/null; then
      importers+=("$(basename "$exe" .exe)")
    fi
  done < <(find "$build/tests" -name '*_test.exe' | sort)
  if ((${#importers[@]})); then
    echo "test-windows: these import icu.dll and cannot start under Wine:" >&2
    printf '  %s\n' "${importers[@]}" >&2
    exit 1
  fi
fi

# A drive of the Steam discovery test's own: an empty folder linked as Q: in the prefix.
mkdir "$scratch/drive-q"
ln -s "$scratch/drive-q" "$WINEPREFIX/dosdevices/q:"
export TULVO_TEST_STEAM_DRIVE="Q:"
# A folder outside the prefix, by its name on drive Z: (the build machine's root), for the
# extraction tests.
mkdir "$scratch/z-folder"
z_folder="Z:$scratch/z-folder"
export TULVO_TEST_Z_FOLDER="${z_folder//\//\\}"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
