#!/bin/sh
# The update through the Windows device link under Wine, against the
# simulated controller (bench/WindowsTransferBench.cpp), and whether the
# requests the bench counted are the ones the controller counted.
#   windows_transfer.sh BUILD_DIR BENCH_EXE
# Exit status: the bench's; 77 when Wine is not installed (said on stdout).
set -u
BUILD="$(cd "$1" && pwd)"; EXE="$2"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
# One Wine prefix template per build tree, as its Wine tests use.
export QDX_WINE_TEMPLATE="${QDX_WINE_TEMPLATE:-$BUILD/wine-template}"

# The controller stays away a second at the restart that ends the update:
# Wine's HID bus misses one that is back at once, and the bare round trip
# after the update needs it back. Out of the update's timing either way.
out=$("$BUILD/tools/sim/qdxvemo4-sim" run --busy 1 --restart-delay 1000 --date 20250101 --version 1.00 -- \
    "$SRC/tests/support/with-wine.sh" wine "$EXE" 2>&1)
rc=$?
# Without the carriage returns of a Windows program's output.
printf '%s\n' "$out" | tr -d '\r' | grep -v '^qdxvemo4-sim: \(refusals\|flash\|malformed\)'
[ $rc -eq 0 ] || exit $rc

sent=$(printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^requests sent in all: *\([0-9]*\)$/\1/p')
counted=$(printf '%s\n' "$out" | sed -n 's/^qdxvemo4-sim: requests: \([0-9]*\) .*/\1/p')
if [ -n "$sent" ] && [ "$sent" = "$counted" ]; then
    echo "the controller counted the same requests: $counted"
else
    echo "the controller counted ${counted:-no} requests, the bench sent ${sent:-none}"
    exit 1
fi
