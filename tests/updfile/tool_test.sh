#!/bin/sh
# qdxvemo4-updfile: make then check round-trips; faults are named; pick
# applies the discovery rules; bad arguments give exit 2; --version alone is
# the program's version, after "make" the firmware's.
#   tool_test.sh TOOL PROJECT_VERSION
set -u
TOOL="$1"
VERSION="$2"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$TOOL" make --version 2.05 --date 20260301 --seed 9 "$DIR/qdxvemo4__v205.bin" || fail "make"
out=$("$TOOL" check "$DIR/qdxvemo4__v205.bin") || fail "check of a made file: $out"
echo "$out" | head -n1 | grep -qx valid || fail "first line not 'valid': $out"
echo "$out" | grep -q "version 2.05" || fail "version missing: $out"
echo "$out" | grep -q "date 0x20260301 (2026-03-01)" || fail "date missing: $out"

cp "$DIR/qdxvemo4__v205.bin" "$DIR/bad.bin"
printf '\001' | dd of="$DIR/bad.bin" bs=1 seek=100 conv=notrunc 2>/dev/null
out=$("$TOOL" check "$DIR/bad.bin"); rc=$?
[ $rc -eq 1 ] || fail "corrupt file exit $rc"
echo "$out" | head -n1 | grep -qx "error 0x0E05" || fail "corrupt: $out"
echo "$out" | grep -q "stored 0x" || fail "CRCs not named: $out"

head -c 1000 "$DIR/bad.bin" > "$DIR/short.bin"
out=$("$TOOL" check "$DIR/short.bin")
echo "$out" | grep -q "error 0x0E03" && echo "$out" | grep -q "1000 bytes" || fail "short: $out"

printf 'x' | dd of="$DIR/bad.bin" bs=1 seek=$((0x1D0002)) conv=notrunc 2>/dev/null
out=$("$TOOL" check "$DIR/bad.bin")
echo "$out" | grep -q "error 0x0E04" && echo "$out" | grep -q "character 2" || fail "version fault: $out"

"$TOOL" make --version 1.00 --date 20260101 "$DIR/qdxvemo4__v101.bin" || fail "make 101"
[ "$("$TOOL" pick "$DIR")" = "qdxvemo4__v205.bin" ] || fail "pick"
mkdir "$DIR/empty"
out=$("$TOOL" pick "$DIR/empty"); rc=$?
[ $rc -eq 1 ] && [ "$out" = "error 0x0E01" ] || fail "pick empty: $rc $out"

"$TOOL" make --version 1.0 --date 20260101 "$DIR/x.bin" 2>/dev/null; [ $? -eq 2 ] || fail "bad version not exit 2"
"$TOOL" make --version 1.00 --date 20261301 "$DIR/x.bin" 2>/dev/null; [ $? -eq 2 ] || fail "bad date not exit 2"
"$TOOL" frobnicate 2>/dev/null; [ $? -eq 2 ] || fail "bad command not exit 2"
"$TOOL" --help | grep -q "usage:" || fail "help"
out=$("$TOOL" --version); rc=$?
[ $rc -eq 0 ] && [ "$out" = "qdxvemo4-updfile $VERSION" ] || fail "--version: exit $rc, '$out'"
echo "tool OK"
