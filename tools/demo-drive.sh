#!/bin/sh
# Walks the updater through a whole update with Return key presses on the
# display in $DISPLAY, as a user would, and saves a screenshot of each screen.
#   demo-drive.sh APP [SHOT_DIR]
# Meant to run inside `qdxvemo4-sim run`, so that a controller is attached.
# The screens are told apart by one pixel inside the control row: the
# language box and the progress bar cover it, the version and completion
# screens leave it the window's grey (#EAEAEA).
set -u
APP="$1"
SHOTS="${2:-}"
GREY="#EAEAEA"

fail() { echo "demo-drive: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

pixel() { import -window "$wid" -crop 1x1+25+84 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1; }

# Waits until the control row's pixel is (or is not) the window's grey.
wait_row() {
    want="$1"; tries=$(( $2 * 10 ))
    while [ "$tries" -gt 0 ]; do
        p=$(pixel)
        if [ "$want" = grey ] && [ "$p" = "$GREY" ]; then return 0; fi
        if [ "$want" = covered ] && [ -n "$p" ] && [ "$p" != "$GREY" ]; then return 0; fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1; tries=$((tries - 1))
    done
    return 1
}

shot() {
    [ -n "$SHOTS" ] || return 0
    mkdir -p "$SHOTS" && import -window "$wid" "$SHOTS/$1.png" && echo "screenshot: $SHOTS/$1.png"
}

# The window takes the focus (no window manager gives it on a virtual
# display), repaints and focuses its button; then Return.
press_return() {
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 0.5
    xdotool key --clearmodifiers Return
}

# Presses Return until the control row is WANT, again every few seconds: on
# a loaded machine the window may not have placed its focus yet when the
# first press comes. A press too many is harmless: the main button ignores
# clicks while the device is being checked and once the update has started.
advance() {
    presses=$(( $2 / 4 + 1 ))   # sh has no locals: names apart from wait_row's
    while [ "$presses" -gt 0 ]; do
        press_return
        wait_row "$1" 4 && return 0
        presses=$((presses - 1))
    done
    return 1
}

"$APP" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --class QDXVemo4UpdateProgram | head -n1)
[ -n "$wid" ] || fail "the window did not appear"

wait_row covered 10 || fail "no language screen"
sleep 0.5; shot 1-language
advance grey 20 || fail "no version screen"
sleep 0.5; shot 2-versions
advance covered 20 || fail "the transfer did not start"
sleep 1.5; shot 3-transfer
wait_row grey 120 || fail "the transfer did not end"
sleep 0.5; shot 4-complete
for _ in 1 2 3 4 5; do
    press_return
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null || break
done
kill -0 "$pid" 2>/dev/null && fail "the application did not quit"
wait "$pid"
