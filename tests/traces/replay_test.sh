#!/bin/sh
# The traces of tests/traces replayed against qdxvemo4-update: each replay
# matches its recording and the command ends with the exit status the
# recording's outcome gives. The unplugged one's failure leaves a report in
# the state folder, which trace show reads; a successful one leaves none; a
# state folder that cannot be made changes neither the outcome nor the
# error ID, and is warned about once. trace check names a broken file.
set -u
SIM="$1"
UPDATE="$2"
UPDFILE="$3"
TRACES="$4"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
FILE=$DIR/qdxvemo4__v123.bin
"$UPDFILE" make --version 1.23 --date 20261212 --seed 7 "$FILE" >/dev/null || fail "make"

# The exit status a recording's outcome line gives: 0 verified, else the
# error ID's low byte.
expected_status() {
    line=$(zcat "$1" | grep ' outcome ' | tail -1)
    [ "$(echo "$line" | cut -d' ' -f4)" = verified ] && { echo 0; return; }
    echo $(( $(echo "$line" | cut -d' ' -f3) % 256 ))
}

for trace in "$TRACES"/*.trace.gz; do
    name=$(basename "$trace")
    "$SIM" trace check "$trace" >/dev/null || fail "$name: trace check"
    want=$(expected_status "$trace")
    rm -rf "$DIR/state"
    out=$(XDG_STATE_HOME=$DIR/state "$SIM" run --replay "$trace" --replay-timing fast -- "$UPDATE" --yes --file "$FILE" 2>&1); rc=$?
    echo "$out" | grep -q "^qdxvemo4-sim: replay: matched" || fail "$name: $out"
    [ "$rc" -eq "$want" ] || fail "$name: exit $rc, recorded $want: $out"
    reports=$(ls "$DIR/state/qdxvemo4" 2>/dev/null | wc -l)
    if [ "$want" -eq 0 ]; then
        [ "$reports" -eq 0 ] || fail "$name: a report after a success"
    else
        [ "$reports" -eq 1 ] || fail "$name: $reports reports after a failure"
        echo "$out" | grep -q "; failure report: $DIR/state/qdxvemo4/failure-" || fail "$name: no report's path: $out"
    fi
    echo "$name: matched, exit $rc"
done

# The unplugged run's report: trace show reads it.
report=$(ls "$DIR"/state/qdxvemo4/failure-*.trace.gz 2>/dev/null | head -1)
[ -n "$report" ] || fail "no report left by the last failure"
shown=$("$SIM" trace show "$report") || fail "trace show of a report: $shown"
echo "$shown" | grep -q "outcome 0x0E" || fail "the report's outcome: $shown"
echo "$shown" | grep -q "^# kind failure report" || fail "the report's kind: $shown"

# A state folder that cannot be made: the same failure, the same status, one warning.
touch "$DIR/blocker"
out=$(XDG_STATE_HOME=$DIR/blocker "$SIM" run --replay "$TRACES/unplugged.trace.gz" --replay-timing fast -- \
      "$UPDATE" --yes --file "$FILE" 2>&1); rc=$?
[ "$rc" -eq 55 ] || fail "read-only state: exit $rc: $out"
echo "$out" | grep -q "1-2: failed: error ID 0x0E37" || fail "read-only state, the failure: $out"
[ "$(echo "$out" | grep -c "no failure report")" -eq 1 ] || fail "read-only state, not warned once: $out"

# trace show of the whole update: blocks by the protocol's names.
shown=$("$SIM" trace show "$TRACES/full-update.trace.gz")
echo "$shown" | grep -q "block start image 1 addr 0x0D0000 len 0x20000 -> accepted" || fail "trace show: $shown"
echo "$shown" | grep -q "data 2115 pieces -> accepted" || fail "trace show, data folded: $(echo "$shown" | grep data | head -3)"

# Broken files: named, exit 1.
head -c 3000 "$TRACES/full-update.trace.gz" >"$DIR/cut.trace.gz"
out=$("$SIM" trace check "$DIR/cut.trace.gz" 2>&1); rc=$?
[ "$rc" -eq 1 ] && echo "$out" | grep -q "cut short" || fail "cut trace: $rc $out"
: >"$DIR/empty.trace.gz"
out=$("$SIM" trace check "$DIR/empty.trace.gz" 2>&1); rc=$?
[ "$rc" -eq 1 ] && echo "$out" | grep -q "empty file" || fail "empty trace: $rc $out"
echo "all passed"
