#!/bin/sh
# Runs a command with Wine in a prefix of its own, for the command's
# lifetime only.
#
#   with-wine.sh COMMAND [ARGS...]
#   e.g. qdxvemo4-sim run -- tests/support/with-wine.sh wine hid_probe.exe
#        with-display.sh qdxvemo4-sim run -- with-wine.sh wine app.exe  (windows shown)
#
# Started inside the faked kernel (within `qdxvemo4-sim run --`, or
# umockdev-wrapper), every Wine process the command starts is inside it too:
# the wineserver and the device process that hosts Wine's HID bus
# (winebus.sys, whose udev backend opens the simulated /dev/hidraw nodes)
# inherit umockdev's preload library and UMOCKDEV_DIR, and the prefix has
# Wine's SDL bus off, without which the udev bus never starts.
#
# Environment:
#   WINEPREFIX          set by this script: a new folder under TMPDIR
#   WINEDEBUG           -all unless given (e.g. +hid traces Wine's HID stack)
#   QDX_WINE_TEMPLATE   a folder for a prefix made once and copied for each
#                       run (made on first use, again when Wine's version
#                       changes); without it each run makes its prefix anew
#   QDX_WINE_VERBOSE=1  how long the prefix and Wine's start took, on stderr
#   DISPLAY             as given: Wine shows windows only with a display
#
# Exit status: the command's; 77 when Wine is not installed (said on stdout).
set -u

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null || ! command -v wineboot >/dev/null; then
    echo "SKIP: Wine is not installed (wine, wineserver and wineboot are needed: apt-get install wine wine64)"
    exit 77
fi
case "${LD_PRELOAD:-}" in
    *libumockdev-preload*) ;;
    *) echo "with-wine.sh: not inside a faked kernel; Wine sees this machine's devices" >&2 ;;
esac

export WINEDEBUG="${WINEDEBUG--all}"
. "$(dirname "$0")/wine-prefix.sh"
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qdx-wine.XXXXXX") || exit 2

# None of the prefix's Wine processes may outlive the command (nor the faked
# kernel around it).
cleanup() {
    wine_stop "$PREFIX"
    rm -rf "$PREFIX"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Runs side by side share the template: it is made (or made again, for
# another Wine) under a lock beside it, and copied under a shared one.
copy_template() {
    mkdir -p "$(dirname "$QDX_WINE_TEMPLATE")" || return 1
    (
        flock 9 || exit 1
        wine_prefix_current "$QDX_WINE_TEMPLATE" && exit 0
        aside=$(mktemp -d "$QDX_WINE_TEMPLATE.new.XXXXXX") || exit 1
        wine_make_prefix "$aside" || { rm -rf "$aside"; exit 1; }
        rm -rf "$QDX_WINE_TEMPLATE" && mv "$aside" "$QDX_WINE_TEMPLATE"
    ) 9>"$QDX_WINE_TEMPLATE.lock" &&
        (flock -s 9 && cp -a "$QDX_WINE_TEMPLATE/." "$PREFIX/") 9>"$QDX_WINE_TEMPLATE.lock"
}

started=$(now_ms)
if [ -n "${QDX_WINE_TEMPLATE:-}" ]; then
    how="copied from $QDX_WINE_TEMPLATE"
    copy_template
else
    how="made by wineboot"
    wine_make_prefix "$PREFIX"
fi
if [ $? -ne 0 ] || [ ! -f "$PREFIX/system.reg" ]; then
    echo "with-wine.sh: no Wine prefix could be made in $PREFIX" >&2
    exit 2
fi
[ "${QDX_WINE_VERBOSE:-}" = 1 ] && echo "with-wine.sh: prefix ready in $(($(now_ms) - started)) ms ($how)" >&2

# Wine's own processes start first, with SIGHUP ignored, and stay until the
# end (a persistent wineserver). umockdev's nodes are pseudo-terminals: the
# device process that opens one, a session leader as Wine starts it, makes
# the node its controlling terminal, and the hang-up of the node when the
# controller leaves (at its restart) would end it with SIGHUP; a hidraw node
# is never a terminal. The command starts as it was given, signals and all.
export WINEPREFIX="$PREFIX"
wine_stop "$PREFIX"
# Without a display, Wine's null graphics driver (a window cannot be shown
# then: run those on a display).
if [ -z "${DISPLAY:-}" ]; then
    wine_prefix_without_display "$PREFIX"
fi
(
    trap '' HUP
    wineserver -p && wine wineboot
) >/dev/null 2>&1 || { echo "with-wine.sh: Wine did not start in $PREFIX" >&2; exit 2; }
[ "${QDX_WINE_VERBOSE:-}" = 1 ] && echo "with-wine.sh: Wine started in $(($(now_ms) - started)) ms" >&2
"$@"
status=$?
exit $status
