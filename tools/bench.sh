#!/bin/sh
# Runs every benchmark of the build and prints its figures, then the Windows
# transport's under Wine when the Windows build has made its benchmark.
#   bench.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
set -eu
BUILD="${1:-build}"
WINDOWS_BUILD="${2:-build-windows}"
BENCH_DIR="$(dirname "$0")/../bench"
for b in "$BUILD"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    umockdev-wrapper "$b"
done
echo "== app_cpu"
"$BENCH_DIR/app_cpu.sh" "$BUILD"

echo "== windows_transfer_bench (under Wine)"
exe="$WINDOWS_BUILD/bench/windows_transfer_bench.exe"
if ! command -v wine >/dev/null 2>&1; then
    echo "skipped: Wine is not installed"
elif [ ! -f "$exe" ]; then
    echo "skipped: $exe is not built (make bench builds it, with mingw-w64)"
else
    "$BENCH_DIR/windows_transfer.sh" "$BUILD" "$exe"
fi
