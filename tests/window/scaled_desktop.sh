#!/bin/sh
# A desktop scaled to 200 %, as GNOME and other XSETTINGS desktops announce
# it on X11 and XWayland (Gdk/WindowScalingFactor 2, here from xsettingsd):
# the window comes up twice the size it has on an unscaled desktop, and a
# whole update walks through with one Return per screen, its screens found
# at twice their unscaled places; the flash then holds the file. Before it,
# a desktop scaled to 150 % by the X resource Xft.dpi alone, as KDE Plasma
# does: the window comes up half as large again.
#   scaled_desktop.sh APP SIM UPDFILE_TOOL     (a display of its own, with a window manager)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
TOOLS="$HERE/../../tools"

if [ "${1:-}" = "--drive" ]; then
    # Inside `qdxvemo4-sim run`, on the scaled desktop.
    DRIVE_SCALE=200
    . "$TOOLS/drive-window.sh"
    start_app "$2"
    size=$(window_size)
    [ "$size" = "$3" ] || drive_fail "scaled window is $size, not $3"
    walk_to_transfer
    finish_update
fi

APP="$1"; SIM="$2"; TOOL="$3"
command -v xsettingsd >/dev/null || { echo "FAIL: xsettingsd is missing (tools/install-deps.sh installs it)"; exit 1; }
if [ -z "${QDX_WM_DISPLAY:-}" ]; then
    exec "$HERE/../support/with-wm.sh" "$0" "$@"
fi
DIR=$(mktemp -d)
settings=""
trap 'kill $settings 2>/dev/null; rm -rf "$DIR"' EXIT
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 8 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1

# The window's size on the unscaled desktop; no controller is attached, so
# the language screen leads to the not-connected error screen.
. "$TOOLS/drive-window.sh"
start_app "$DIR/QDXVemo4UpdateProgram"
plain=$(window_size)
press_return
wait_icon 20 || drive_fail "unscaled: no error screen without a controller"
press_return
wait_exit 20 || drive_fail "unscaled: Return on the error screen did not quit"
twice="$((2 * ${plain%x*}))x$((2 * ${plain#*x}))"

# KDE Plasma scaled to 150 % says so in the X resource Xft.dpi only (144),
# with no XSETTINGS scale: the window comes up half as large again.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144')"
DRIVE_SCALE=150
start_app "$DIR/QDXVemo4UpdateProgram"
fractional=$(window_size)
press_return
wait_icon 20 || drive_fail "at 150 %: no error screen without a controller (window $fractional, $plain unscaled)"
press_return
wait_exit 20 || drive_fail "at 150 %: Return on the error screen did not quit"
DRIVE_SCALE=100
xprop -root -remove RESOURCE_MANAGER
w=${fractional%x*}; h=${fractional#*x}
[ $((2 * w - 3 * ${plain%x*})) -ge -2 ] && [ $((2 * w - 3 * ${plain%x*})) -le 2 ] &&
    [ $((2 * h - 3 * ${plain#*x})) -ge -2 ] && [ $((2 * h - 3 * ${plain#*x})) -le 2 ] ||
    { echo "FAIL: at Xft.dpi 144 the window is $fractional, $plain unscaled"; exit 1; }

printf 'Gdk/WindowScalingFactor 2\nXft/DPI 196608\n' >"$DIR/xsettings"
xsettingsd -c "$DIR/xsettings" >"$DIR/xsettings.log" 2>&1 & settings=$!
tries=100
until grep -q "Took ownership" "$DIR/xsettings.log"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "FAIL: xsettingsd did not start:"; cat "$DIR/xsettings.log"; exit 1; }
    sleep 0.1
done

out=$("$SIM" run --date 20240131 --version 1.05 --expect "$DIR/qdxvemo4__v123.bin" -- \
      "$0" --drive "$DIR/QDXVemo4UpdateProgram" "$twice" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit $rc"; exit 1; }
echo "$out" | grep -q "flash matches" || { echo "FAIL: the flash does not hold the file"; exit 1; }
echo "scaled desktop OK: $plain unscaled, $fractional at Xft.dpi 144, $twice at 200 %"
