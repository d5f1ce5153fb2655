#!/bin/sh
# Builds the Debian package from a configured and built tree:
#   make-deb.sh BUILD_DIR [UPDATE_FILE [OUT_DIR]]     (OUT_DIR: BUILD_DIR)
# With UPDATE_FILE, the file is first judged by the updater's own code
# (qdxvemo4-updfile): an invalid file, or one under a name the updater would
# not pick, or, when the build holds the maker's keys, one without a valid
# signature, stops the build with its error ID. A valid one is packaged
# beside the program in /usr/lib/qdxvemo4/, its UPDATE_FILE.minisig with it.
set -eu
BUILD=$(cd "$1" && pwd)
UPDATE_FILE="${2:-}"
OUT=$(mkdir -p "${3:-$BUILD}" && cd "${3:-$BUILD}" && pwd)
TOOL="$BUILD/tools/qdxvemo4-updfile"

die() { echo "make deb: $*" >&2; exit 1; }
. "$(dirname "$0")/../judge-update-file.sh"

take_update_file "make deb" "$TOOL" "$(build_keys "$BUILD")"
cd "$BUILD"
QDX_UPDATE_FILE="$UPDATE_FILE" QDX_UPDATE_SIGNATURE="$UPDATE_SIGNATURE" cpack -G DEB -B "$OUT"
