#!/bin/sh
# Runs a command on a fresh virtual display with a window manager (openbox),
# as on a desktop: a new window becomes the active one and receives the
# keyboard, which never happens on a bare virtual display.
#   with-wm.sh COMMAND [ARGS...]
# A display whose window manager cannot start is set up again (at most
# three displays): `xvfb-run -a` can hand two runs started at the same moment
# the same display number. The command itself runs once, on a display that
# has its window manager.
set -u
if [ -z "${QDX_WM_DISPLAY:-}" ]; then
    # The display's own run leaves a mark here when its window manager failed.
    QDX_WM_FAILED=$(mktemp)
    export QDX_WM_FAILED
    for attempt in 1 2 3; do
        QDX_WM_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
        rc=$?
        [ -s "$QDX_WM_FAILED" ] || { rm -f "$QDX_WM_FAILED"; exit "$rc"; }
        : >"$QDX_WM_FAILED"
        echo "with-wm: display $attempt of 3 had no window manager" >&2
    done
    rm -f "$QDX_WM_FAILED"
    exit 1
fi
# QDX_WM names another window manager to try a test under (a command line,
# e.g. "metacity" or "dbus-run-session -- xfwm4"); openbox is the one the suite uses.
WM=${QDX_WM:-openbox --sm-disable}
command -v ${WM%% *} >/dev/null 2>&1 || { echo "with-wm: ${WM%% *} is missing (tools/install-deps.sh installs openbox)" >&2; exit 1; }

wm_log=$(mktemp)
$WM >"$wm_log" 2>&1 &
wm=$!
# Ready once it has claimed the screen: the root window then names its check window.
tries=300
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "with-wm: ${WM%% *} did not start on display $DISPLAY:" >&2
        sed 's/^/  /' "$wm_log" >&2
        kill "$wm" 2>/dev/null
        rm -f "$wm_log"
        [ -n "${QDX_WM_FAILED:-}" ] && echo failed >"$QDX_WM_FAILED"
        exit 1
    fi
    sleep 0.1
done
rm -f "$wm_log"

"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
