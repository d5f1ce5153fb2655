#!/bin/sh
# The real application started where there is no X display: an SSH session
# (DISPLAY unset), a display that does not exist, a Wayland session without
# XWayland. Each time: one line on standard error naming the need for an X11
# display, nothing on standard output, exit status 1 (not a crash).
#   no_display.sh APP
set -u
APP="$1"
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
failed=0

check() { # name, what the line names, then the env arguments of the start
    name="$1"; names="$2"; shift 2
    env "$@" timeout 30 "$APP" >"$out/stdout" 2>"$out/stderr"; rc=$?
    lines=$(wc -l <"$out/stderr")
    if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$out/stdout" ] \
        || ! grep -q "needs an X11 display (XWayland on a Wayland desktop)" "$out/stderr" \
        || ! grep -qF "$names" "$out/stderr"; then
        echo "FAIL ($name): exit $rc, $lines line(s) on stderr:"; cat "$out/stderr" "$out/stdout"
        failed=1
    else
        echo "ok ($name): $(cat "$out/stderr")"
    fi
}

check "DISPLAY unset" "DISPLAY is not set" -u DISPLAY -u WAYLAND_DISPLAY
check "no server on :97" 'cannot open the display ":97"' DISPLAY=:97
check "Wayland without XWayland" "DISPLAY is not set" -u DISPLAY WAYLAND_DISPLAY=wayland-0
exit $failed
