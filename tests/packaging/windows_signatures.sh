#!/bin/sh
# The signed Windows package (windows_package.sh made it): every program and
# the installer carry an Authenticode signature (SHA-256) by the test's
# certificate that osslsigncode verifies, and a byte changed in a signed
# file fails the verification.
#   windows_signatures.sh PACKAGE_DIR
# Exit 77 (skipped) when there is no package.
set -u
PKG="$1"
[ -f "$PKG/made" ] || { echo "SKIP: no Windows package (packaging_windows_package makes it, or says why not)"; exit 77; }
. "$(dirname "$0")/common.sh"
CERT="$PKG/signer/cert.pem"
STAGE=$(echo "$PKG"/signed/stage/*/)

verify() {  # verify FILE: osslsigncode's verdict in $WORK/verify
    osslsigncode verify -in "$1" -CAfile "$CERT" >"$WORK/verify" 2>&1
}

signed_by_test_certificate() {  # signed_by_test_certificate FILE
    verify "$1" && grep -q 'Subject: /CN=QDX-Vemo4 throw-away test signer' "$WORK/verify" \
        && grep -q '^Message digest algorithm *: SHA256' "$WORK/verify"
}

for file in "$STAGE"QDXVemo4UpdateProgram.exe "$STAGE"qdxvemo4-update.exe "$STAGE"qdxvemo4-updfile.exe \
            "$PKG"/signed/*-setup.exe; do
    if signed_by_test_certificate "$file"; then pass "$(basename "$file"): signature verified (SHA-256)"
    else cat "$WORK/verify"; fail "$(basename "$file") is not signed by the test's certificate"; fi
done

# One byte changed: in the program's code (its first section starts at
# 0x400), and in the middle of the installer's packed data.
change_byte() {  # change_byte FILE OFFSET
    byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "\\$(printf %o $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
while read -r file offset; do
    name=$(basename "$file")
    [ "$offset" = middle ] && offset=$(($(stat -c %s "$file") / 2))
    cp "$file" "$WORK/changed.exe"
    change_byte "$WORK/changed.exe" "$offset"
    if ! verify "$file"; then fail "$name does not verify even unchanged"
    elif cmp -s "$file" "$WORK/changed.exe"; then fail "$name: the byte at $offset was not changed"
    elif verify "$WORK/changed.exe"; then fail "$name with the byte at $offset changed still verifies"
    else pass "$name with the byte at $offset changed fails verification"; fi
done <<CASES
${STAGE}qdxvemo4-update.exe 1024
$(echo "$PKG"/signed/*-setup.exe) middle
CASES
finish
