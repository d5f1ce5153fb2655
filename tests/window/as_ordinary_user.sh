#!/bin/sh
# The real application run by an ordinary user (uid 65534, no groups) on a
# desktop with a window manager, as users run it, never as root:
#   norule  the controller's node as the kernel makes it, for root only (no
#           udev rule): one Return on the first screen gives an error screen
#           (the standard error names the node and "permission denied"), and
#           one Return there quits;
#   rule    the node open to the user, as the rule makes it: one Return per
#           screen updates the controller, whose flash then holds the file.
#   as_ordinary_user.sh APP SIM UPDFILE_TOOL
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
AS_USER="setpriv --reuid=65534 --regid=65534 --clear-groups --"

if [ "${1:-}" = "--drive" ]; then
    # Inside `qdxvemo4-sim run`, on a display with a window manager. The user
    # gets a copy of the display's key, as a desktop session would have its own.
    . "$HERE/../../tools/drive-window.sh"
    key="$3/xauthority"
    cp "${XAUTHORITY:-$HOME/.Xauthority}" "$key" && chmod 644 "$key"
    start_app env XAUTHORITY="$key" HOME=/nonexistent $AS_USER "$3/QDXVemo4UpdateProgram"
    [ "$2" = rule ] && { walk_to_transfer; finish_update; }
    press_return
    wait_icon 30 || drive_fail "no error screen for a controller the user may not open"
    press_return
    wait_exit 30 || drive_fail "the application did not quit after Return"
    exit "$app_rc"
fi

APP="$1"; SIM="$2"; TOOL="$3"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
chmod 755 "$DIR"
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 11 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1
chmod 644 "$DIR/qdxvemo4__v123.bin"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$HERE/../support/with-wm.sh" "$SIM" run --date 20240131 --version 1.05 -- \
      "$0" --drive norule "$DIR" 2>&1); rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "without the rule: exit $rc"
echo "$out" | grep -q "cannot open the controller's node /dev/hidraw[0-9]*: permission denied" \
    || fail "without the rule: no standard-error line naming the node and the reason"
echo "$out" | grep -q "requests: 0 " || fail "without the rule: requests reached the controller"

out=$("$HERE/../support/with-wm.sh" "$SIM" run --user-access --date 20240131 --version 1.05 \
      --expect "$DIR/qdxvemo4__v123.bin" -- "$0" --drive rule "$DIR" 2>&1); rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "with the rule: exit $rc"
echo "$out" | grep -q "flash matches" || fail "with the rule: the flash does not match"
echo "as an ordinary user: OK"
