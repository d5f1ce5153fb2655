#!/bin/sh
# Walks the updater through a whole update with one Return press per screen
# on the display in $DISPLAY, as a keyboard user would, and saves a
# screenshot of each screen.
#   demo-drive.sh APP [SHOT_DIR]
# Meant to run inside `qdxvemo4-sim run`, so that a controller is attached,
# on a display with a window manager (tests/support/with-wm.sh), which makes
# the new window the active one.
set -u
APP="$1"
SHOTS="${2:-}"
. "$(dirname "$0")/drive-window.sh"

shot() {
    [ -n "$SHOTS" ] || return 0
    mkdir -p "$SHOTS" && import -window "$wid" "$SHOTS/$1.png" && echo "screenshot: $SHOTS/$1.png"
}

start_app "$APP"
wait_row covered 10 || drive_fail "no language screen"
shot 1-language
press_return
wait_row grey 20 || drive_fail "no version screen after Return"
shot 2-versions
press_return
wait_row covered 20 || drive_fail "the transfer did not start after Return"
sleep 1.5; shot 3-transfer # the bar has moved on a little
wait_row grey 120 || drive_fail "the transfer did not end"
icon_shown && drive_fail "the update ended on an error screen"
shot 4-complete
press_return
wait_exit 10 || drive_fail "the application did not quit after Return"
exit "$app_rc"
