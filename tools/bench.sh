#!/bin/sh
# Runs every benchmark of the build and prints its figures.
set -eu
BUILD="${1:-build}"
for b in "$BUILD"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    umockdev-wrapper "$b"
done
echo "== app_cpu"
"$(dirname "$0")/../bench/app_cpu.sh" "$BUILD"
