#!/bin/sh
# The window program of the Windows build under Wine, on a virtual display
# with a window manager, against one simulated controller reached through
# Wine's HID stack, driven by one real Return press per screen (XTEST into
# the active window), in one Wine prefix and one simulator run. Each start
# chooses its language by the Windows language setting Wine is given (LC_ALL
# of the Wine process, which Wine reads whether or not the locale is
# installed), checked by the window's title:
#   - Russian: the controller unplugged during the transfer: error screen
#     (0x0E37), Return quits;
#   - Simplified Chinese: the window closed during the transfer (the window
#     manager's close) quits at once, without an end-of-update request;
#   - Japanese: a whole update ends on the completion screen; Return quits;
#   - English, the controller gone: the not-connected error screen (0x0E21),
#     then again with Windows' display set to 150 %;
#   - afterwards the flash holds the file's images and one end-of-update
#     request came; every screenshot shows text in the window (that every
#     glyph is there: ui_hidden_fonts_tests_wine, in-process).
# With "all" (make windows-screenshots) every screen in each of the four
# languages instead: a whole update and an error screen per language, about
# five minutes.
# Screenshots: SHOTS/windows-<lang>-<screen>.png.
#
#   window_wine.sh APP.exe UPDATE.exe SIM UPDFILE_TOOL SHOTS [all]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)

if [ "${1:-}" != drive ]; then
    APP="$1"; UPDATE_EXE="$2"; SIM="$3"; TOOL="$4"; SHOTS="$5"; MODE="${6:-lean}"
    for f in "$APP" "$UPDATE_EXE"; do
        [ -f "$f" ] || { echo "SKIP: $f is not built (make windows)"; exit 77; }
    done
    command -v wine >/dev/null || { echo "SKIP: Wine is not installed"; exit 77; }
    DIR=$(mktemp -d)
    trap 'rm -rf "$DIR"' EXIT
    cp "$APP" "$UPDATE_EXE" "$DIR/" || exit 1
    "$TOOL" make --version 1.23 --date 20261212 --seed 21 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1
    mkdir -p "$SHOTS" || exit 1
    ends=1; [ "$MODE" = all ] && ends=4
    out=$("$SRC/tests/support/with-wm.sh" \
          "$SIM" run --date 20261212 --version 1.05 --restart-delay 500 --expect "$DIR/qdxvemo4__v123.bin" -- \
          "$SRC/tests/support/with-wine.sh" sh "$0" drive "$DIR" "$SHOTS" "$MODE" 2>&1)
    rc=$?
    echo "$out"
    [ $rc -eq 0 ] || { echo "FAIL: exit $rc"; exit 1; }
    echo "$out" | grep -q "flash matches" || { echo "FAIL: the flash does not hold the file"; exit 1; }
    echo "$out" | grep -q "end $ends," || { echo "FAIL: not $ends end-of-update requests"; exit 1; }
    echo "window under Wine OK"
    exit 0
fi

# --- inside the simulator run and Wine ---------------------------------------
DIR="$2"; SHOTS="$3"; MODE="$4"
APP_CLASS=qdxvemo4updateprogram.exe
. "$SRC/tools/drive-window.sh"

shot() {
    import -window "$wid" "$SHOTS/windows-$1.png" || drive_fail "no screenshot $1"
    # Text was drawn: dark ink in the text area above the control row.
    crop=$(for n in 366 50 20 18; do echo $((n * DRIVE_SCALE / 100)); done | xargs printf '%sx%s+%s+%s')
    ink=$(convert "$SHOTS/windows-$1.png" -crop "$crop" +repage -colorspace Gray \
          -threshold 45% -negate -format '%[fx:round(mean*w*h)]' info:)
    [ "${ink:-0}" -gt $((60 * DRIVE_SCALE / 100)) ] || drive_fail "$1: no text in the window (ink $ink)"
    echo "screenshot: $SHOTS/windows-$1.png (ink $ink)"
}

start() { start_app env LC_ALL="$1" WINEDEBUG=-all wine "$DIR/QDXVemo4UpdateProgram.exe"; }

# The controller as the next start finds it: answering (after a restart or
# a replug), or gone. qdxvemo4-update.exe --list tells.
wait_controller() {
    tries=60
    while [ "$tries" -gt 0 ]; do
        listed=$(WINEDEBUG=-all wine "$DIR/qdxvemo4-update.exe" --list --json 2>&1 </dev/null)
        case "$1:$listed" in
            present:*'"device": {"version"'*) return 0 ;;
            gone:*"no controller attached"*) return 0 ;;
        esac
        tries=$((tries - 1)); sleep 0.5
    done
    drive_fail "the controller is not $1"
}

# The progress bar has begun to fill: its first filled column is the
# gradient's grey, not the bar's background.
wait_progress() {
    tries=200
    while [ "$tries" -gt 0 ]; do
        p=$(pixel 24 84)
        case "$p" in "#080808"|"#FA32C8"|"$GREY"|"") ;; *) return 0 ;; esac
        tries=$((tries - 1)); sleep 0.1
    done
    drive_fail "the progress bar never moved"
}

# The language detected: the window's title is that language's.
language_screen() {
    wait_row covered 30 || drive_fail "$1: no language screen"
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "$2" ] || drive_fail "$1: the window's title is '$title', not '$2'"
    shot "$1-language"
}

to_transfer() {
    press_return
    wait_row grey 30 || drive_fail "$1: no version screen after Return"
    shot "$1-versions"
    press_return
    wait_row covered 30 || drive_fail "$1: the transfer did not start after Return"
    wait_progress
}

whole_update() {
    start "$2"
    language_screen "$1" "$3"
    to_transfer "$1"
    shot "$1-transfer"
    wait_row grey 180 || drive_fail "$1: the transfer did not end"
    icon_shown && drive_fail "$1: the update ended on an error screen"
    shot "$1-complete"
    press_return
    wait_exit 30 || drive_fail "$1: Return on the completion screen did not quit"
    [ "$app_rc" -eq 0 ] || drive_fail "$1: exit status $app_rc"
}

not_connected_screen() {
    start "$2"
    wait_row covered 30 || drive_fail "$1: no language screen"
    size=$(window_size)
    press_return
    wait_icon 20 || drive_fail "$1: no error screen without a controller"
    shot "$1-error"
    press_return
    wait_exit 30 || drive_fail "$1: Return on the error screen did not quit"
}

# The screen after an unplug during the transfer.
unplugged_in_transfer() {
    start "$2"
    language_screen "$1" "$3"
    to_transfer "$1"
    shot "$1-transfer"
    kill -USR2 "$QDXSIM_PID"
    wait_icon 30 || drive_fail "$1: no error screen after the unplug"
    shot "$1-error"
    press_return
    wait_exit 30 || drive_fail "$1: Return on the error screen did not quit"
    kill -USR1 "$QDXSIM_PID"
}

# Windows' display setting at 150 % (144 dots per inch), which Wine reads as
# it starts: the window, aware of the monitor's scale, comes up half as large
# again as the size it had (give or take a pixel of rounding), and its
# screens are drawn where that scale puts them.
at_150_percent() {
    unscaled="$size"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
        drive_fail "the display setting could not be changed"
    wineserver -k; wineserver -w
    DRIVE_SCALE=150
    not_connected_screen en-150 en_US.UTF-8
    w=${unscaled%x*}; h=${unscaled#*x}; sw=${size%x*}; sh=${size#*x}
    [ $((sw * 2 - w * 3)) -ge -2 ] && [ $((sw * 2 - w * 3)) -le 2 ] &&
        [ $((sh * 2 - h * 3)) -ge -2 ] && [ $((sh * 2 - h * 3)) -le 2 ] ||
        drive_fail "at 150 % the window is $size, unscaled $unscaled"
    echo "at 150 %: $size (unscaled $unscaled)"
}

closed_in_transfer() {
    start "$2"
    language_screen "$1" "$3"
    to_transfer "$1"
    xdotool key --clearmodifiers alt+F4
    wait_exit 10 || drive_fail "$1: closed during the transfer, the window did not quit within 10 s"
    [ "$app_rc" -eq 0 ] || drive_fail "$1: closed during the transfer: exit status $app_rc"
}

EN="Updater Program"
JA="アップデートプログラム"
ZH="升级程序"
RU="Программа обновления"

if [ "$MODE" = all ]; then
    for lang in "en en_US.UTF-8 $EN" "ja ja_JP.UTF-8 $JA" "zh-Hans zh_CN.UTF-8 $ZH" "ru ru_RU.UTF-8 $RU"; do
        set -- $lang
        code=$1 locale=$2; shift 2
        wait_controller present # back from its restart
        whole_update "$code" "$locale" "$*"
    done
    kill -USR2 "$QDXSIM_PID"
    wait_controller gone
    for lang in "en en_US.UTF-8" "ja ja_JP.UTF-8" "zh-Hans zh_CN.UTF-8" "ru ru_RU.UTF-8"; do
        not_connected_screen $lang
    done
    exit 0
fi

# The whole update last but one: it also repairs what the two cut short.
wait_controller present
unplugged_in_transfer ru ru_RU.UTF-8 "$RU"
wait_controller present
closed_in_transfer zh-Hans zh_CN.UTF-8 "$ZH"
whole_update ja ja_JP.UTF-8 "$JA"
kill -USR2 "$QDXSIM_PID"
wait_controller gone
not_connected_screen en en_US.UTF-8
at_150_percent
exit 0
