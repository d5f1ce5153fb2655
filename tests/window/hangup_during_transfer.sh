#!/bin/sh
# The updater started from a terminal that is closed during the transfer: the
# window gets SIGHUP. It does not need that terminal, so the update goes on to
# the completion screen, one Return then quits, and the simulated controller's
# flash holds the file.
#   hangup_during_transfer.sh APP SIM UPDFILE_TOOL
set -u
HERE=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--drive" ]; then
    # Inside `qdxvemo4-sim run`, on a display with a window manager.
    . "$HERE/../../tools/drive-window.sh"
    start_app "$2"
    walk_to_transfer
    kill -HUP "$pid"
    finish_update
fi

APP="$1"; SIM="$2"; TOOL="$3"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 9 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1
out=$("$HERE/../support/with-wm.sh" "$SIM" run --date 20240131 --version 1.05 --busy 3 \
      --expect "$DIR/qdxvemo4__v123.bin" -- "$0" --drive "$DIR/QDXVemo4UpdateProgram" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit $rc"; exit 1; }
echo "$out" | grep -q "flash matches" || { echo "FAIL: flash does not match"; exit 1; }
echo "hang-up OK"
