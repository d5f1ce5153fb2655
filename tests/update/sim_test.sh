#!/bin/sh
# qdxvemo4-update inside qdxvemo4-sim run: the simulated controller is
# updated, restarts and is verified; the flash then holds the file. Also
# --version, the project's version.
set -u
SIM="$1"
UPDATE="$2"
UPDFILE="$3"
VERSION="$4"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ "$("$UPDATE" --version)" = "qdxvemo4-update $VERSION" ] || fail "--version: $("$UPDATE" --version)"

"$UPDFILE" make --version 1.23 --date 20261212 --seed 4 "$DIR/qdxvemo4__v123.bin" >/dev/null || fail "make"
out=$("$SIM" run --date 20250101 --version 1.00 --expect "$DIR/qdxvemo4__v123.bin" -- \
      "$UPDATE" --yes --file "$DIR/qdxvemo4__v123.bin"); rc=$?
[ $rc -eq 0 ] || fail "exit $rc: $out"
echo "$out" | grep -qx "1-2: verified: firmware 1.23 (2026-12-12)" || fail "not verified: $out"
echo "$out" | grep -qx "flash matches" || fail "flash: $out"
echo "$out" | grep -q "restarted: yes" || fail "no restart: $out"

out=$("$SIM" run --unplugged -- "$UPDATE" --yes --json --file "$DIR/qdxvemo4__v123.bin"); rc=$?
[ $rc -eq 33 ] || fail "no controller: exit $rc: $out"
echo "$out" | grep -q '"error_id": "0x0E21"' || fail "no controller: $out"
echo "all passed"
