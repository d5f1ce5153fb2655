#!/bin/sh
# Runs a command on a Wayland desktop through XWayland, as the updater runs
# on GNOME or Plasma with Wayland: a Wayland compositor (weston) starts
# Xwayland for X11 programs and is their window manager. Weston runs nested
# in a fresh virtual X display, which stands for the monitor and keyboard.
#   with-weston.sh COMMAND [ARGS...]
# The command gets Xwayland's DISPLAY, the compositor's WAYLAND_DISPLAY, and
# QDX_KEYBOARD_DISPLAY naming the outer display: key presses made there reach
# the program as a user's do, through the compositor's keyboard focus.
set -u
if [ -z "${QDX_WESTON_OUTER:-}" ]; then
    if ! command -v weston >/dev/null || ! command -v Xwayland >/dev/null; then
        echo "with-weston: weston and xwayland are missing (tools/install-deps.sh installs them)" >&2
        exit 1
    fi
    QDX_WESTON_OUTER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

# The compositor's runtime folder (its socket), private as the session's is.
run=$(mktemp -d)
log="$run/weston.log"
XDG_RUNTIME_DIR="$run" weston --backend=x11-backend.so --use-pixman --xwayland \
    --socket=qdx-wayland --width=1024 --height=768 --idle-time=0 >"$log" 2>&1 &
weston=$!
stop() { kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$run"; }

# Ready once its X11 support listens: it names Xwayland's display then.
tries=300
until xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log") && [ -n "$xwayland" ]; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || ! kill -0 "$weston" 2>/dev/null; then
        echo "with-weston: weston did not start on display $DISPLAY:" >&2
        sed 's/^/  /' "$log" >&2
        stop
        exit 1
    fi
    sleep 0.1
done
# The keyboard's presses go to the compositor's window, as a real
# keyboard's go to the compositor.
output=$(timeout 20 xdotool search --sync --class "Weston Compositor" | head -n1)
xdotool windowfocus --sync "$output" || { echo "with-weston: no focus for weston's window" >&2; stop; exit 1; }

echo "with-weston: Xwayland on $xwayland, weston nested on $DISPLAY" >&2
QDX_KEYBOARD_DISPLAY="$DISPLAY" DISPLAY="$xwayland" WAYLAND_DISPLAY=qdx-wayland XDG_RUNTIME_DIR="$run" "$@"
rc=$?
stop
exit $rc
