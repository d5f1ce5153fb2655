# Shell functions that drive the updater's window as a keyboard user does, on
# the display in $DISPLAY; sourced by tools/demo-drive.sh and the window tests.
# They set and read: pid (the application), wid (its window).
#
# The screens are told apart by two pixels. One inside the control row: the
# language box and the progress bar cover it, the version, completion and
# error screens leave it the window's grey. One inside the warning icon: it
# is yellow on the error screens only.

GREY="#EAEAEA"
# The window's WM_CLASS: the program's name on Linux; under Wine, the name
# of the .exe in lower case.
APP_CLASS="${APP_CLASS:-QDXVemo4UpdateProgram}"

drive_fail() { echo "drive: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

# The desktop's scale in percent: places in the window are given as on an
# unscaled desktop and found where a scaled window draws them.
DRIVE_SCALE="${DRIVE_SCALE:-100}"

# import waits for ever on a window that is gone: a time limit makes a
# vanished window an empty answer.
pixel() {
    x=$(($1 * DRIVE_SCALE / 100)); y=$(($2 * DRIVE_SCALE / 100))
    timeout 10 import -window "$wid" -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1
}

# Starts the application and waits until the window manager has made its
# window (found by its WM_CLASS) the active one and given it the X input
# focus: from then on the keyboard reaches it (a window manager may announce
# the active window a moment before it moves the focus). It looks often, so that a press can follow closely, as a quick
# user's would.
start_app() {
    "$@" &
    pid=$!
    tries=2000
    while :; do
        wid=$(xdotool getactivewindow 2>/dev/null) &&
            xprop -id "$wid" WM_CLASS 2>/dev/null | grep -q "\"$APP_CLASS\"" &&
            [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] && kill -0 "$pid" 2>/dev/null || drive_fail "the window never became active"
        sleep 0.01
    done
}

# The window's size as the display has it, WIDTHxHEIGHT.
window_size() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p'; }

# Waits until the control row's pixel is (or is not) the window's grey.
wait_row() {
    want="$1"; tries=$(( $2 * 10 ))
    while [ "$tries" -gt 0 ]; do
        p=$(pixel 25 84)
        if [ "$want" = grey ] && [ "$p" = "$GREY" ]; then return 0; fi
        if [ "$want" = covered ] && [ -n "$p" ] && [ "$p" != "$GREY" ]; then return 0; fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1; tries=$((tries - 1))
    done
    return 1
}

# Whether the warning icon is drawn (an error screen): its middle is yellow,
# much red and green, little blue.
icon_shown() {
    p=$(pixel 52 60)
    [ -n "$p" ] || return 1
    rgb=$((0x${p#\#}))
    [ $((rgb >> 16)) -gt 200 ] && [ $(((rgb >> 8) & 255)) -gt 150 ] && [ $((rgb & 255)) -lt 100 ]
}

wait_icon() {
    tries=$(( $1 * 10 ))
    until icon_shown; do
        kill -0 "$pid" 2>/dev/null || return 1
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# One press and release of Return, through XTEST as a keyboard makes it,
# into whatever window is active. Never repeated: a lost press is a fault.
# Under a Wayland compositor the keyboard is the compositor's, on the display
# in QDX_KEYBOARD_DISPLAY (tests/support/with-weston.sh).
press_return() { DISPLAY="${QDX_KEYBOARD_DISPLAY:-$DISPLAY}" xdotool key --clearmodifiers Return; }

# Waits until the application has ended; its exit status is then in $app_rc.
wait_exit() {
    tries=$(( $1 * 10 ))
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
    wait "$pid"
    app_rc=$?
}

# One Return on the language screen and one on the versions: the transfer runs.
walk_to_transfer() {
    press_return
    wait_row grey 30 || drive_fail "language screen: no version screen after Return"
    press_return
    wait_row covered 30 || drive_fail "version screen: the transfer did not start after Return"
}

# The transfer ends on the completion screen, where one Return quits; the
# driver ends with the application's exit status.
finish_update() {
    wait_row grey 120 || drive_fail "the transfer did not end"
    icon_shown && drive_fail "the update ended on an error screen"
    press_return
    wait_exit 30 || drive_fail "the application did not quit after Return"
    exit "$app_rc"
}
