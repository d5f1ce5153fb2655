#!/bin/sh
# Builds the Debian package from a configured and built tree:
#   make-deb.sh BUILD_DIR [UPDATE_FILE [OUT_DIR]]     (OUT_DIR: BUILD_DIR)
# With UPDATE_FILE, the file is first judged by the updater's own code
# (qdxvemo4-updfile): an invalid file, or one under a name the updater would
# not pick, stops the build with its error ID. A valid one is packaged beside
# the program in /usr/lib/qdxvemo4/.
set -eu
BUILD=$(cd "$1" && pwd)
UPDATE_FILE="${2:-}"
OUT=$(mkdir -p "${3:-$BUILD}" && cd "${3:-$BUILD}" && pwd)
TOOL="$BUILD/tools/qdxvemo4-updfile"

die() { echo "make deb: $*" >&2; exit 1; }

judge_update_file() {
    [ -f "$UPDATE_FILE" ] || die "no update file at $UPDATE_FILE (error 0x0E01)"
    verdict=$("$TOOL" check "$UPDATE_FILE") || die "$UPDATE_FILE is not a valid update file: $(echo "$verdict" | paste -sd' ')"
    # The updater only takes files named qdxvemo4__vNNN.bin: ask its own
    # discovery code whether it would pick this one.
    probe=$(mktemp -d)
    ln -s "$UPDATE_FILE" "$probe/$(basename "$UPDATE_FILE")"
    picked=$("$TOOL" pick "$probe") || picked=""
    rm -rf "$probe"
    [ "$picked" = "$(basename "$UPDATE_FILE")" ] \
        || die "the updater would not pick $(basename "$UPDATE_FILE") (error 0x0E01): name it qdxvemo4__vNNN.bin"
    echo "make deb: packaging $UPDATE_FILE: $(echo "$verdict" | sed -n 2p)"
}

if [ -n "$UPDATE_FILE" ]; then
    UPDATE_FILE=$(readlink -f "$UPDATE_FILE")
    judge_update_file
else
    echo "make deb: no UPDATE_FILE given: the package holds no update file"
fi
cd "$BUILD"
QDX_UPDATE_FILE="$UPDATE_FILE" cpack -G DEB -B "$OUT"
