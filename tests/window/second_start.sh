#!/bin/sh
# Two real starts: the second leaves at once, one window stays, and the
# running window takes the keyboard focus back from another window, on its
# main button: one Return then acts (with no controller attached, the error
# screen follows).
#   second_start.sh APP    (runs on its own virtual display, with a window manager)
set -u
APP="$1"
if [ -z "${QDX_WM_DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../support/with-wm.sh" "$0" "$@"
fi
fail() { echo "FAIL: $*"; kill "$first" "$other" 2>/dev/null; exit 1; }

"$APP" & first=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --class QDXVemo4UpdateProgram | head -n1)
[ -n "$wid" ] || fail "first window did not appear"

xmessage -name otherwindow "another application" & other=$!
owid=$(timeout 10 xdotool search --sync --onlyvisible --name otherwindow | head -n1)
[ -n "$owid" ] || fail "other window did not appear"
xdotool windowfocus --sync "$owid"
[ "$(xdotool getwindowfocus)" != "$wid" ] || fail "could not take the focus away from the updater"

timeout 20 "$APP"; rc=$?
[ $rc -eq 0 ] || fail "second start exit $rc"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
n=$(xdotool search --onlyvisible --class QDXVemo4UpdateProgram | wc -l)
[ "$n" -eq 1 ] || fail "$n windows"
for _ in $(seq 1 50); do
    [ "$(xdotool getwindowfocus)" = "$wid" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowfocus)" = "$wid" ] || fail "the running window did not come to the front"
. "$(dirname "$0")/../../tools/drive-window.sh"
pid=$first
press_return
wait_icon 20 || fail "Return on the window brought back did not act"
kill "$other" 2>/dev/null
kill "$first"; wait "$first" 2>/dev/null
echo "second start OK"
