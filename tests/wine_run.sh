#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest:
#
#   wine_run.sh WINE PROGRAM.exe [ARGUMENT...]
#
# Wine's error messages are turned on and kept aside: the output is the program's alone, unless
# the program fails without having printed anything. Then it says so, with the exit status and
# what Wine wrote, so that a program that cannot start (a missing DLL, a Wine server that would
# not start) says why instead of failing silently. The status is the program's; Wine hands over
# its low byte only, so 0xc0000135 (a DLL is missing) arrives as 53.
set -uo pipefail
wine=$1
shift
program=$(basename "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tulvo-wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Lines of Wine's own, for example "0024:err:module:import_dll Library x.dll not found".
wine_line='^[0-9a-f]{4,8}:(err|fixme|warn|trace):'

WINEDEBUG=-all,err+all "$wine" "$@" 2>"$scratch/stderr" | tee "$scratch/stdout"
status=${PIPESTATUS[0]}
grep -a -v -E "$wine_line" "$scratch/stderr" >"$scratch/program-stderr"
cat "$scratch/program-stderr" >&2
if [ "$status" -ne 0 ] && [ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/program-stderr" ]; then
  {
    echo "wine_run: $program ended with status $status without printing anything"
    if grep -a -q -E "$wine_line" "$scratch/stderr"; then
      echo "wine_run: Wine's messages:"
      grep -a -E "$wine_line" "$scratch/stderr" | tail -n 50
    else
      echo "wine_run: Wine wrote nothing either"
    fi
  } >&2
fi
exit "$status"
