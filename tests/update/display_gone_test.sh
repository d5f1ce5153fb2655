#!/bin/sh
# qdxvemo4-update started from a desktop's terminal and left running (tmux,
# nohup) while that desktop's X server ends: a logout, a display manager's
# restart. The command needs no display; one it connected to would end it
# (Xlib ends a process whose display goes away) half-way through the
# transfer. It must finish, verify, and leave the flash holding the file.
set -u
SIM="$1"
UPDATE="$2"
UPDFILE="$3"
DIR=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$DIR/display" 2>/dev/null &
xvfb=$!
tries=100
until [ -s "$DIR/display" ]; do
    tries=$((tries - 1)); [ $tries -gt 0 ] || fail "Xvfb did not start"
    sleep 0.1
done
DISPLAY=":$(cat "$DIR/display")"; export DISPLAY

"$UPDFILE" make --version 1.23 --date 20261212 --seed 5 "$DIR/qdxvemo4__v123.bin" >/dev/null || fail "make"
# The display ends once the transfer has begun (the third progress line).
out=$(timeout 120 "$SIM" run --busy 2 --date 20250101 --version 1.00 --expect "$DIR/qdxvemo4__v123.bin" -- sh -c '
    "$0" --yes --json --file "$1" >"$2/out" 2>&1 & command=$!
    tries=300
    until [ "$(grep -c "\"event\": \"progress\"" "$2/out")" -ge 3 ] || [ $tries -le 0 ]; do
        tries=$((tries - 1)); sleep 0.1
    done
    kill "$3"
    wait "$command"; echo "exit $?"' "$UPDATE" "$DIR/qdxvemo4__v123.bin" "$DIR" "$xvfb" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exit $rc: $out $(cat "$DIR/out")"
echo "$out" | grep -qx "exit 0" || fail "the command: $out $(cat "$DIR/out")"
grep -q '"outcome": "verified"' "$DIR/out" || fail "not verified: $(cat "$DIR/out")"
echo "$out" | grep -qx "flash matches" || fail "flash: $out"
echo "all passed"
