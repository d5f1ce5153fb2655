#!/bin/sh
# `make demo`: the updater with a sample update file beside it and a simulated
# controller attached. With a display the user clicks through it; without one
# it runs on a virtual display with a window manager, walks through the whole
# update with one Return press per screen and leaves a screenshot of every
# screen in BUILD/demo/. A build with the maker's public keys
# (QDX_UPDATE_PUBLIC_KEYS) takes only a signed sample: DEMO_SECRET_KEY names
# the minisign secret key that signs it (without a password: minisign -G -W).
set -eu
BUILD="${1:-build}"
APP="$BUILD/app/QDXVemo4UpdateProgram"
SIM="$BUILD/tools/sim/qdxvemo4-sim"
FILE="$BUILD/app/qdxvemo4__v123.bin"

"$BUILD/tools/qdxvemo4-updfile" make --version 1.23 --date 20261212 --seed 7 "$FILE"
rm -f "$FILE.minisig"
if [ -n "${DEMO_SECRET_KEY:-}" ]; then
    minisign -S -s "$DEMO_SECRET_KEY" -m "$FILE" >/dev/null
    echo "Sample signed: $FILE.minisig"
elif [ -f "$BUILD/update-public-keys.pub" ]; then
    echo "make demo: this build takes only signed update files (QDX_UPDATE_PUBLIC_KEYS):" \
         "give DEMO_SECRET_KEY=KEY, the minisign secret key of one of its public keys" >&2
    exit 1
fi
"$BUILD/tools/qdxvemo4-updfile" check "$FILE" | sed -n 5p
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
