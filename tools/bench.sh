#!/bin/sh
# Runs every benchmark program of the build and prints its figures.
set -eu
BUILD="${1:-build}"
for b in "$BUILD"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    umockdev-wrapper "$b"
done
