#!/bin/sh
# qdxvemo4-sim hosting sim_probe: enumeration and one exchange through the
# faked kernel, faults, plugging in later, --expect, the exit statuses, and
# --version (the tool's alone, the flash's after "run").
#   tool_test.sh SIM PROBE UPDFILE PROJECT_VERSION PRODUCT_ID
set -u
SIM="$1"
PROBE="$2"
UPDFILE="$3"
VERSION="$4"
PRODUCT=$(printf '%04x' "$5")
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$SIM" run --date 20240131 --version 1.05 -- "$PROBE"); rc=$?
[ $rc -eq 0 ] || fail "probe exit $rc: $out"
echo "$out" | grep -q "^controller at /dev/hidraw[0-9]" || fail "not enumerated: $out"
echo "$out" | grep -qx "answer 64 bytes: F0 80 00 00 00 00 00 00" || fail "mode answer: $out"
echo "$out" | grep -Eqx "raw info: bus 3 vendor [0-9a-f]{4} product $PRODUCT" || fail "the node's hidraw ioctls: $out"
echo "$out" | grep -q "requests: 1 (mode 1, version 0" || fail "summary requests: $out"
echo "$out" | grep -q "restarted: no" || fail "summary restart: $out"
echo "$out" | grep -q "flash version 1.05, date 20240131" || fail "summary flash: $out"

out=$("$SIM" run --fault mode:refuse=3 -- "$PROBE")
echo "$out" | grep -qx "answer 64 bytes: F0 81 03 00 00 00 00 00" || fail "refusal: $out"
echo "$out" | grep -q "flash version (bytes FF FF FF FF), date FFFFFFFF" || fail "erased flash: $out"
out=$("$SIM" run --fault "mode:short=3" -- "$PROBE")
echo "$out" | grep -qx "answer 3 bytes: F0 80 00" || fail "short report: $out"
out=$("$SIM" run --fault mode:silent -- "$PROBE"); rc=$?
[ $rc -eq 1 ] || fail "silent device: probe exit $rc should come through"
echo "$out" | grep -q "no answer" || fail "silent: $out"

out=$("$SIM" run --unplugged -- "$PROBE"); rc=$?
[ $rc -eq 1 ] && echo "$out" | grep -q "no controller found" || fail "unplugged: $out"
# The command plugs the controller in itself, then looks until it is there.
out=$("$SIM" run --unplugged -- sh -c 'kill -USR1 $QDXSIM_PID; for i in $(seq 100); do "$0" && exit 0; sleep 0.05; done; exit 1' "$PROBE"); rc=$?
[ $rc -eq 0 ] && echo "$out" | grep -q "F0 80" || fail "plugged by SIGUSR1: $out"

"$UPDFILE" make --version 2.05 --date 20260301 --seed 1 "$DIR/a.bin" >/dev/null || fail "make a"
"$UPDFILE" make --version 2.06 --date 20260401 --seed 2 "$DIR/b.bin" >/dev/null || fail "make b"
"$UPDFILE" make --version 2.05 --date 20260301 --seed 3 "$DIR/c.bin" >/dev/null || fail "make c"
out=$("$SIM" run --from "$DIR/a.bin" --expect "$DIR/a.bin" -- true); rc=$?
[ $rc -eq 0 ] && echo "$out" | grep -qx "flash matches" || fail "same flash: $rc $out"
echo "$out" | grep -q "flash version 2.05, date 20260301" || fail "--from: $out"
out=$("$SIM" run --from "$DIR/a.bin" --expect "$DIR/b.bin" -- true); rc=$?
[ $rc -eq 1 ] && echo "$out" | grep -q "flash differs at 0x000000" || fail "other dates: $rc $out"
# Equal date stamps: an update leaves image 0 alone, so the comparison starts at image 1.
out=$("$SIM" run --from "$DIR/a.bin" --expect "$DIR/c.bin" -- true); rc=$?
[ $rc -eq 1 ] && echo "$out" | grep -q "flash differs at 0x09" || fail "equal dates: $rc $out"

"$SIM" run -- sh -c 'exit 7' >/dev/null; rc=$?
[ $rc -eq 7 ] || fail "command status not passed on: $rc"
"$SIM" run --fault mode:explode -- true 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "bad fault accepted: $rc"
"$SIM" run --busy 2 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "missing command accepted: $rc"
"$SIM" run -- /nonexistent/command 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "command that cannot start: $rc"
"$SIM" --help | grep -q "KIND\[#N\]:ACTION" || fail "help lacks the fault syntax"
out=$("$SIM" --version); rc=$?
[ $rc -eq 0 ] && [ "$out" = "qdxvemo4-sim $VERSION" ] || fail "--version: exit $rc, '$out'"
echo "all passed"
