#!/usr/bin/env bash
# Cross-builds the Windows tree in build-win/ with mingw-w64 and runs every Windows test under
# Wine (64-bit), in a fresh Wine prefix of its own that is removed afterwards. Wine runs the
# console test programs without a display. Fails when the build or a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
build=build-win
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTULVO_WERROR=$werror >/dev/null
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
"$wine" wineboot -i >/dev/null 2>&1 || true
[ -n "$wineserver" ] && "$wineserver" -w

# Programs that import the system's icu.dll (Windows 10 1903 and later) cannot start where
# the system has none: Wine ships no icu.dll. They are left out of the run here, by name.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
skipped=()
if [ ! -f "$WINEPREFIX/drive_c/windows/system32/icu.dll" ] && [ -n "$objdump" ]; then
  while IFS= read -r exe; do
    if "$objdump" -p "$exe" | grep -i "DLL Name: icu.dll" >/dev/null; then
      skipped+=("$(basename "$exe" .exe)")
    fi
  done < <(find "$build/tests" -name '*_test.exe' | sort)
fi
exclude=()
if ((${#skipped[@]})); then
  echo "test-windows: left out, they need the system's icu.dll, which Wine does not have:"
  printf '  %s\n' "${skipped[@]}"
  exclude=(-E "^($(IFS='|'; echo "${skipped[*]}"))\$")
fi

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 "${exclude[@]}"
