#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest:
#
#   wine_run.sh WINE PROGRAM.exe [ARGUMENT...]
#
# The program runs without address-space randomization. Wine's loader (Debian's has no
# preloader) claims the address of the shared user data, 0x7ffe0000, only once the C library's
# heap is placed, and with randomization the heap starts anywhere in the gigabyte above the
# loader (0x7d000000): about once in several thousand starts it covers that address, and the
# program ends at once with status 1 ("failed to map the shared user data: c0000018"), before
# printing anything. Without randomization the heap starts right after the loader, far below.
# The programs that the test starts inherit it.
#
# Wine's error messages are turned on and kept aside: the output is the program's alone while
# it passes. When it fails, Wine's messages follow; when it fails without having printed
# anything, the runner says so first, with the exit status, so that a program that cannot start
# (a missing DLL, an address that is taken) says why. The status is the program's; Wine hands
# over its low byte only, so 0xc0000135 (a DLL is missing) arrives as 53.
set -uo pipefail
wine=$1
shift
program=$(basename "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tulvo-wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Lines of Wine's own: "0024:err:module:import_dll Library x.dll not found", or without the
# thread's number before the thread exists.
wine_line='^([0-9a-f]{4,8}:)?(err|fixme|warn|trace):'

fixed_layout=(setarch "$(uname -m)" -R)
if ! "${fixed_layout[@]}" true 2>/dev/null; then
  fixed_layout=()  # not permitted here (a container's system-call filter): Wine runs as it is
fi

WINEDEBUG=-all,err+all "${fixed_layout[@]}" "$wine" "$@" 2>"$scratch/stderr" |
  tee "$scratch/stdout"
status=${PIPESTATUS[0]}
grep -a -v -E "$wine_line" "$scratch/stderr" >"$scratch/program-stderr"
cat "$scratch/program-stderr" >&2
if [ "$status" -ne 0 ]; then
  silent=false
  [ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/program-stderr" ] && silent=true
  {
    if $silent; then
      echo "wine_run: $program ended with status $status without printing anything"
      ((${#fixed_layout[@]})) ||
        echo "wine_run: it ran with address-space randomization (setarch -R is not permitted here)"
    fi
    if grep -a -q -E "$wine_line" "$scratch/stderr"; then
      echo "wine_run: Wine's messages:"
      grep -a -E "$wine_line" "$scratch/stderr" | tail -n 50
    elif $silent; then
      echo "wine_run: Wine wrote nothing either"
    fi
  } >&2
fi
exit "$status"
