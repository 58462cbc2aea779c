#!/usr/bin/env bash
# Builds the fuzz targets in their own tree and runs each given target with libFuzzer's fork
# mode for a fixed time, its seeds from make_seeds.py and its dictionary when it has one.
#
#   fuzz/run.sh [-b build-dir] [-t seconds] [-f forks] target...
#   fuzz/run.sh -t 600 -f 2 fuzz_zip_archive fuzz_extract_bundle
#
# Findings land in <build-dir>/findings/<target>/ (crash-*, oom-*, timeout-*), the grown corpus
# in <build-dir>/corpus/<target>/, libFuzzer's output in <build-dir>/findings/<target>.log.
# Replay one input: <build-dir>/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
seconds=600
forks=2
while getopts "b:t:f:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    t) seconds=$OPTARG ;;
    f) forks=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-b build] [-t seconds] [-f forks] target..." >&2; exit 2; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULVO_BUILD_FUZZERS=ON \
  -DTULVO_BUILD_TESTS=OFF -DTULVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "$@"
python3 fuzz/make_seeds.py "$build/seeds"
python3 fuzz/make_seeds_access.py "$build/seeds"

for target in "$@"; do
  options=(-max_total_time="$seconds" -fork="$forks" -ignore_crashes=1 -ignore_ooms=1
           -ignore_timeouts=1 -timeout=10 -print_final_stats=1)
  case $target in
    fuzz_json_value | fuzz_install_records) options+=(-dict=fuzz/json.dict) ;;
    fuzz_zip_archive | fuzz_extract_bundle)
      options+=(-dict=fuzz/zip.dict -max_len=65536) ;;
  esac
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/seeds/$target"
  "$build/fuzz/$target" "${options[@]}" -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$build/seeds/$target" >"$build/findings/$target.log" 2>&1 &
done
wait
for target in "$@"; do
  echo "== $target"
  grep -E "^#[0-9]+: cov|stat::|INFO: exiting|crash|DONE" "$build/findings/$target.log" | tail -4
  ls "$build/findings/$target"
done
