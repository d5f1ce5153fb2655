#!/bin/sh
# The window gets SIGTERM during the transfer, as at a logout or when the
# session's scope is stopped: it ends as its close button ends it, at once
# and with exit status 0, the update thread stopped and nothing more sent,
# no end-of-update request either (the controller stays in its update mode
# and takes the update again).
#   terminate_during_transfer.sh APP SIM UPDFILE_TOOL
set -u
HERE=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--drive" ]; then
    # Inside `qdxvemo4-sim run`, on a display with a window manager.
    . "$HERE/../../tools/drive-window.sh"
    start_app "$2"
    walk_to_transfer
    kill -TERM "$pid"
    wait_exit 30 || drive_fail "the window did not end after SIGTERM"
    exit "$app_rc"
fi

APP="$1"; SIM="$2"; TOOL="$3"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 13 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1
out=$("$HERE/../support/with-wm.sh" "$SIM" run --date 20240131 --version 1.05 --busy 3 \
      -- "$0" --drive "$DIR/QDXVemo4UpdateProgram" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit $rc (killed by SIGTERM is 143)"; exit 1; }
echo "$out" | grep -q "qdxvemo4-sim: restarted: no" || { echo "FAIL: the controller was told the update ended"; exit 1; }
echo "SIGTERM during the transfer OK"
