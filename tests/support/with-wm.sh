#!/bin/sh
# Runs a command on a fresh virtual display with a window manager (openbox),
# as on a desktop: a new window becomes the active one and receives the
# keyboard, which never happens on a bare virtual display.
#   with-wm.sh COMMAND [ARGS...]
set -u
if [ -z "${QDX_WM_DISPLAY:-}" ]; then
    QDX_WM_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
command -v openbox >/dev/null 2>&1 || { echo "with-wm: openbox is missing (tools/install-deps.sh installs it)" >&2; exit 1; }

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Ready once it has claimed the screen: the root window then names its check window.
tries=300
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "with-wm: openbox did not start" >&2
        kill "$wm" 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
