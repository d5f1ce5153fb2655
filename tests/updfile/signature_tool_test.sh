#!/bin/sh
# qdxvemo4-updfile check --public-key: keys and signatures made here by
# minisign, each case a file of its own (signed under its own name), the
# whole table judged in one run of the tool. With "wine", the Windows tool
# judges the same table in one run under Wine and must say the same.
#   signature_tool_test.sh linux TOOL
#   signature_tool_test.sh wine TOOL WINDOWS_TOOL WINE_PREFIX
# Exit 77 (ctest: skipped) without minisign, or in "wine" mode without the
# Windows tool or Wine.
set -u
MODE="$1"
TOOL="$2"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; FAILED=1; }
FAILED=0
command -v minisign >/dev/null 2>&1 || skip "minisign is not installed (apt-get install minisign)"
if [ "$MODE" = wine ]; then
    WINDOWS_TOOL="$3"
    WINE_PREFIX="$4"
    [ -f "$WINDOWS_TOOL" ] || skip "no $WINDOWS_TOOL (make windows builds it)"
    command -v wine >/dev/null 2>&1 || skip "Wine is not installed"
fi
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR" || exit 1

# The maker's keys A and B (both built in, as while one replaces the other)
# and a stranger's C.
for k in A B C; do minisign -G -W -p $k.pub -s $k.key >/dev/null || { echo "FAIL: minisign -G"; exit 1; }; done
cat A.pub B.pub >keys.pub
key_id() { head -n1 "$1.pub" | sed 's/.* //'; }

# make NAME [SEED]: a valid update file
make_file() { "$TOOL" make --version 1.20 --date 20261212 --seed "${2:-1}" "$1" >/dev/null || fail "make $1"; }
signed() {  # signed NAME KEY [-l]: a valid file signed by KEY
    make_file "$1"
    minisign -S -s "$2.key" -m "$1" ${3:-} >/dev/null || fail "minisign -S $1"
}
line_of() { sed -n "$2p" "$1"; }
# XORs three bytes at 0x1000 with 01 10 21, the CRC's own polynomial: the
# CRC-16 stays right, so only the signature can tell.
flip_under_crc() {
    old=$(od -An -tu1 -j 4096 -N3 "$1")
    set -- "$1" $old
    printf "$(printf '\\%03o\\%03o\\%03o' $(($2 ^ 1)) $(($3 ^ 16)) $(($4 ^ 33)))" \
        | dd of="$1" bs=1 seek=4096 conv=notrunc status=none
}
# The signature line with the key ID of KEY: another's signature under our ID.
claim_key() {  # claim_key SIG KEY
    line_of "$1" 2 | base64 -d >sig.raw
    line_of "$2.pub" 2 | base64 -d | dd bs=1 skip=2 count=8 status=none >id.raw
    { head -c 2 sig.raw; cat id.raw; tail -c +11 sig.raw; } | base64 -w0 >line2
    { line_of "$1" 1; cat line2; echo; line_of "$1" 3; line_of "$1" 4; } >sig.new && mv sig.new "$1"
}

signed prehashed.bin A
signed legacy.bin A -l
signed second-key.bin B
signed another-key.bin C
signed changed.bin A; flip_under_crc changed.bin
signed comment.bin A; sed -i '3s/timestamp:/timestamp:9/' comment.bin.minisig
signed qdxvemo4__v120.bin A
mv qdxvemo4__v120.bin qdxvemo4__v124.bin; mv qdxvemo4__v120.bin.minisig qdxvemo4__v124.bin.minisig
signed cut.bin A; head -n 3 cut.bin.minisig >cut.tmp && mv cut.tmp cut.bin.minisig
signed garbled.bin A; sed -i '2s/^\(.\{20\}\)./\1*/' garbled.bin.minisig
signed forged.bin C; claim_key forged.bin.minisig A
make_file unsigned.bin

A=$(key_id A) B=$(key_id B) C=$(key_id C)
# file | its verdict's first line | the line that says why
TABLE="prehashed.bin|valid|signature valid (key ID $A)
legacy.bin|valid|signature valid (key ID $A)
second-key.bin|valid|signature valid (key ID $B)
another-key.bin|error 0x0E06|signed by key ID $C, which is not one of the updater's keys
changed.bin|error 0x0E06|the file was changed after it was signed (key ID $A)
comment.bin|error 0x0E06|the signature's trusted comment was changed (key ID $A)
qdxvemo4__v124.bin|error 0x0E06|signed as qdxvemo4__v120.bin, not as qdxvemo4__v124.bin (key ID $A)
cut.bin|error 0x0E06|the signature file cut.bin.minisig is unreadable: the global signature line is not base64 of 64 bytes
garbled.bin|error 0x0E06|the signature file garbled.bin.minisig is unreadable: the signature line is not base64 of 74 bytes
forged.bin|error 0x0E06|the signature does not match key ID $A
unsigned.bin|error 0x0E06|no signature file unsigned.bin.minisig"
FILES=$(echo "$TABLE" | cut -d'|' -f1)

# shellcheck disable=SC2086 # the file names
"$TOOL" check --public-key keys.pub $FILES >linux.out; table_status=$?
[ $table_status -eq 1 ] || fail "the table's exit status is $table_status, not 1 (some files are not valid)"
echo "$TABLE" | while IFS='|' read -r file first why; do
    if grep -qFx "$file: $first" linux.out && grep -qFx "$file: $why" linux.out; then echo "ok: $file: $why"
    else echo "FAIL: $file: expected '$first' and '$why', got: $(grep -F "$file: " linux.out | paste -sd'|')"; fi
done >verdicts
cat verdicts
grep -q '^FAIL' verdicts && FAILED=1

# Valid alone: exit 0. Without keys (this build holds none, or the built-in
# ones): the file is taken as before, and said so.
"$TOOL" check --public-key keys.pub prehashed.bin >/dev/null || fail "a validly signed file alone: exit $?"
if "$TOOL" check unsigned.bin | grep -qx "signature not required"; then echo "ok: without keys, signature not required"
elif "$TOOL" check unsigned.bin | grep -q "^error 0x0E06"; then echo "ok: the built-in keys refuse an unsigned file"
else fail "without --public-key: $("$TOOL" check unsigned.bin | paste -sd'|')"; fi
printf 'untrusted comment: none\n' >empty.pub
"$TOOL" check --public-key empty.pub prehashed.bin 2>err; status=$?
[ $status -eq 2 ] && grep -q "holds no public key" err || fail "a key file without keys: exit $status, $(cat err)"

if [ "$MODE" = wine ]; then
    # shellcheck disable=SC2086
    WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all flock -s "$WINE_PREFIX.lock" \
        wine "$WINDOWS_TOOL" check --public-key keys.pub $FILES </dev/null >wine.raw 2>/dev/null
    wine_status=$?
    tr -d '\r' <wine.raw >wine.out
    if [ $wine_status -eq $table_status ] && cmp -s linux.out wine.out; then
        echo "ok: $(basename "$WINDOWS_TOOL") under Wine says the same of all $(echo "$FILES" | wc -l) files, exit $wine_status"
    else
        fail "under Wine: exit $wine_status (Linux $table_status); the differences:"
        diff linux.out wine.out
    fi
fi
[ $FAILED -eq 0 ] && echo "signature table OK"
exit $FAILED
