#!/bin/sh
# A keyboard user on a desktop with a window manager: the real application
# with a simulated controller, exactly one Return per screen, never repeated.
# Return at once when the window has become active (the language screen must
# move on to the versions), Return on the versions (the transfer starts), the
# controller unplugged during the transfer, and then one of two ends:
#   stay  the user waits at the window and presses Return a moment after the
#         error screen has appeared;
#   away  the user works in another application meanwhile; the error screen
#         must not take the focus from it, and Return pressed as soon as the
#         user has come back to the window acts.
# Either way the application must quit.
#   one_return_per_screen.sh APP SIM UPDFILE_TOOL [RUNS]
# RUNS walks (default 2) on one display, the ends taken in turn; each failure
# names its screen, and the last line counts them.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
TOOLS="$HERE/../../tools"

if [ "${1:-}" = "--drive" ]; then
    # One walk, inside `qdxvemo4-sim run` (which sets QDXSIM_PID).
    . "$TOOLS/drive-window.sh"
    start_app "$2"
    press_return
    wait_row grey 30 || drive_fail "language screen: Return lost (no version screen)"
    icon_shown && drive_fail "language screen: an error screen instead of the versions"
    press_return
    wait_row covered 30 || drive_fail "version screen: Return lost (no transfer)"
    if [ "$3" = away ]; then
        xmessage -name otherapp "another application" & other=$!
        owid=$(timeout 10 xdotool search --sync --onlyvisible --name otherapp | head -n1)
        [ -n "$owid" ] || drive_fail "the other application's window did not appear"
        xdotool windowactivate --sync "$owid"
    fi
    kill -USR2 "$QDXSIM_PID"
    wait_icon 30 || drive_fail "no error screen after the unplugging"
    if [ "$3" = away ]; then
        [ "$(xdotool getactivewindow)" = "$owid" ] || drive_fail "the error screen took the focus from another application"
        xdotool windowactivate --sync "$wid" # the user comes back
        kill "$other"
    else
        sleep 1.5 # the user reads the error
    fi
    press_return
    wait_exit 30 || drive_fail "error screen: Return lost (the application did not quit)"
    [ "$app_rc" -eq 0 ] || { echo "drive: the application ended with status $app_rc" >&2; exit 1; }
    exit 0
fi

APP="$1"; SIM="$2"; TOOL="$3"; RUNS="${4:-2}"
if [ -z "${QDX_WM_DISPLAY:-}" ]; then
    exec "$HERE/../support/with-wm.sh" "$0" "$@"
fi
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 5 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1

# The single-instance lock is machine-wide: a start while another updater
# runs (another suite, another checkout) quits at once.
wait_for_no_other_updater() {
    tries=600
    while pgrep -x QDXVemo4UpdateP >/dev/null 2>&1 && [ "$tries" -gt 0 ]; do
        sleep 0.5; tries=$((tries - 1))
    done
}

failed=0
run=1
while [ "$run" -le "$RUNS" ]; do
    wait_for_no_other_updater
    end=stay; [ $((run % 2)) -eq 0 ] && end=away
    if ! out=$("$SIM" run --date 20240131 --version 1.05 --busy 3 -- \
               "$0" --drive "$DIR/QDXVemo4UpdateProgram" "$end" 2>&1); then
        failed=$((failed + 1))
        echo "run $run ($end): FAIL"
        echo "$out" | grep "^drive:" || echo "$out"
    fi
    run=$((run + 1))
done
echo "one Return per screen: $RUNS runs, $failed failed"
[ "$failed" -eq 0 ]
