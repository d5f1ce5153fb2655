#!/bin/sh
# `make demo`: the updater with a sample update file beside it and a simulated
# controller attached. With a display the user clicks through it; without one
# it runs on a virtual display with a window manager, walks through the whole
# update with one Return press per screen and leaves a screenshot of every
# screen in BUILD/demo/.
set -eu
BUILD="${1:-build}"
APP="$BUILD/app/QDXVemo4UpdateProgram"
SIM="$BUILD/tools/sim/qdxvemo4-sim"
FILE="$BUILD/app/qdxvemo4__v123.bin"

"$BUILD/tools/qdxvemo4-updfile" make --version 1.23 --date 20261212 --seed 7 "$FILE"
echo "Sample update file: $FILE (version 1.23); simulated controller: version 1.05"

if [ -n "${DISPLAY:-}" ]; then
    exec "$SIM" run --date 20240131 --version 1.05 --busy 1 --expect "$FILE" -- "$APP"
fi

echo "No display: running on a virtual one with a window manager and pressing Return once on every screen."
rm -rf "$BUILD/demo"
"$(dirname "$0")/../tests/support/with-wm.sh" \
    "$SIM" run --date 20240131 --version 1.05 --busy 3 --expect "$FILE" -- \
    "$(dirname "$0")/demo-drive.sh" "$APP" "$BUILD/demo"
echo "Screenshots of the four screens are in $BUILD/demo/"
