#!/bin/sh
# Two users at one desktop (uids 65534 and 65533, no groups, each with a
# runtime directory of their own), neither of them root nor the first to
# have run the program on this machine: each gets a window of their own, and
# a second start of either user's only raises that user's window. The first
# user's window was started with its standard error a pipe that nobody
# reads, and the controller's node refused to it, so that its first word on
# standard error meets the closed pipe: it lives on. SIGTERM ends each
# window as its close button does (exit status 0).
#   two_users.sh APP SIM
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
CLASS=QDXVemo4UpdateProgram

if [ "${1:-}" = "--drive" ]; then
    # Inside `qdxvemo4-sim run` (a controller for root only), on a display
    # with a window manager. Each user gets a copy of the display's key, as
    # a desktop session would have its own.
    DIR="$2"; APP="$DIR/$CLASS"
    key="$DIR/xauthority"
    cp "${XAUTHORITY:-$HOME/.Xauthority}" "$key" && chmod 644 "$key"
    for uid in 65534 65533; do
        mkdir "$DIR/run-$uid" && chown "$uid:$uid" "$DIR/run-$uid" && chmod 700 "$DIR/run-$uid"
    done
    # The words that start a command as that user (no blanks in them: the
    # folder is mktemp's), so that $! is the program's own process.
    as() {
        echo "env XAUTHORITY=$key HOME=/nonexistent XDG_RUNTIME_DIR=$DIR/run-$1" \
             "setpriv --reuid=$1 --regid=$1 --clear-groups --"
    }
    fail() { echo "FAIL: $*"; kill "$a" "$b" "$other" 2>/dev/null; exit 1; }
    windows() { xdotool search --onlyvisible --class "$CLASS" 2>/dev/null | wc -l; }
    wait_windows() {
        for _ in $(seq 1 200); do [ "$(windows)" -eq "$1" ] && return 0; sleep 0.1; done
        return 1
    }
    window_of() {
        for w in $(xdotool search --onlyvisible --class "$CLASS" 2>/dev/null); do
            [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$1" ] && echo "$w" && return 0
        done
        return 1
    }
    # Another window takes the focus; a second start of the user's must
    # bring the user's own window back.
    second_start_raises() {
        xdotool windowfocus --sync "$owid"
        timeout 20 $(as "$1") "$APP"; rc=$?
        [ $rc -eq 0 ] || fail "second start of user $1: exit $rc"
        [ "$(windows)" -eq 2 ] || fail "second start of user $1: $(windows) windows"
        w=$(window_of "$2") || fail "user $1's window is gone"
        for _ in $(seq 1 50); do [ "$(xdotool getwindowfocus)" = "$w" ] && return 0; sleep 0.1; done
        fail "a second start of user $1 did not bring that user's window to the front"
    }

    # Standard error: the write end of a pipe whose reader has gone.
    mkfifo "$DIR/err"
    exec 4<>"$DIR/err" 5>"$DIR/err" 4<&-
    $(as 65534) "$APP" 2>&5 5>&- & a=$!
    exec 5>&-
    wait_windows 1 || fail "user 65534: no window"
    kill -0 "$a" 2>/dev/null || fail "user 65534's window ended (a write to its closed standard error?)"
    $(as 65533) "$APP" & b=$!
    wait_windows 2 || fail "user 65533: no window of their own beside the other user's ($(windows))"

    xmessage -name otherwindow "another application" & other=$!
    owid=$(timeout 10 xdotool search --sync --onlyvisible --name otherwindow | head -n1)
    [ -n "$owid" ] || fail "other window did not appear"
    second_start_raises 65534 "$a"
    second_start_raises 65533 "$b"

    kill "$other" 2>/dev/null
    for p in "$a" "$b"; do
        kill -TERM "$p"
        wait "$p"; rc=$?
        [ $rc -eq 0 ] || fail "SIGTERM: exit $rc"
    done
    echo "two users OK"
    exit 0
fi

APP="$1"; SIM="$2"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
chmod 755 "$DIR"
cp "$APP" "$DIR/"
out=$("$HERE/../support/with-wm.sh" "$SIM" run --date 20240131 --version 1.05 -- "$0" --drive "$DIR" 2>&1); rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit $rc"; exit 1; }
echo "$out" | grep -q "two users OK" || { echo "FAIL: the walk did not end"; exit 1; }
