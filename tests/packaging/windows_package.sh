#!/bin/sh
# Makes the Windows package the way a maker does (make-package.sh), once for
# the tests that check it: signed with a throw-away certificate made here,
# with an update file made by the Linux tool. Before that, update files that
# the updater would refuse must stop the package, naming their error ID.
#   windows_package.sh SOURCE_DIR WINDOWS_BUILD LINUX_UPDFILE OUT_DIR
# Leaves in OUT_DIR: signer/cert.pem, qdxvemo4__v123.bin, signed/ (the
# package) and made (a stamp, written last). Exit 77 (skipped) without the
# Windows build or the tools.
set -u
SRC="$1"; WIN="$2"; LINUX_UPDFILE="$3"; OUT="$4"
MAKE_PACKAGE="$SRC/packaging/windows/make-package.sh"

rm -rf "$OUT"
skip() { echo "SKIP: $*"; exit 77; }
[ -f "$WIN/packaging/windows/package.nsh" ] || skip "no Windows build in $WIN (make windows makes it)"
for tool in makensis zip osslsigncode openssl; do
    command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (make deps installs it)"
done
. "$SRC/tests/packaging/common.sh"
mkdir -p "$OUT/signer"

# --- refused update files ------------------------------------------------------
"$LINUX_UPDFILE" make --version 1.23 --date 20261212 --seed 5 "$OUT/qdxvemo4__v123.bin" \
    || die "the Linux tool's make"
head -c 1000 "$OUT/qdxvemo4__v123.bin" >"$WORK/qdxvemo4__v124.bin"
cp "$OUT/qdxvemo4__v123.bin" "$WORK/firmware.bin"
while read -r file id what; do
    refused="$WORK/refused-$file"
    if UPDFILE_TOOL="$LINUX_UPDFILE" sh "$MAKE_PACKAGE" "$WIN" "$WORK/$file" "$refused" >"$WORK/log" 2>&1; then
        fail "a $what was packaged"
    elif grep -q "make windows-package: .*$id" "$WORK/log" && [ -z "$(ls "$refused")" ]; then
        pass "a $what stops the package: $(grep "$id" "$WORK/log")"
    else
        cat "$WORK/log"; fail "a $what: no message naming $id, or something was left in $refused"
    fi
done <<CASES
qdxvemo4__v124.bin 0x0E03 file of the wrong size
firmware.bin 0x0E01 file the updater would not pick by its name
missing__v126.bin 0x0E01 missing file
CASES

# --- the signed package ------------------------------------------------------------
# A self-signed certificate for code signing, valid for two days.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=QDX-Vemo4 throw-away test signer" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$OUT/signer/key.pem" -out "$OUT/signer/cert.pem" >"$WORK/log" 2>&1 \
    || { cat "$WORK/log"; die "openssl could not make a certificate"; }
# Without a time-stamping server signing stops, and says why, unless told
# to sign so all the same (as below: the throw-away certificate).
cp "$WIN/tools/qdxvemo4-updfile.exe" "$WORK/unstamped.exe"
if SIGN_CERT="$OUT/signer/cert.pem" SIGN_KEY="$OUT/signer/key.pem" \
    sh "$(dirname "$MAKE_PACKAGE")/sign.sh" "$WORK/unstamped.exe" >"$WORK/log" 2>&1; then
    die "sign.sh signed without SIGN_TIMESTAMP_URL or SIGN_NO_TIMESTAMP=1"
fi
grep -q "dies with the certificate" "$WORK/log" || { cat "$WORK/log"; die "sign.sh did not say why it stopped"; }
cmp -s "$WIN/tools/qdxvemo4-updfile.exe" "$WORK/unstamped.exe" || die "sign.sh changed the file it refused to sign"
started=$(date +%s)
UPDFILE_TOOL="$LINUX_UPDFILE" SIGN_CERT="$OUT/signer/cert.pem" SIGN_KEY="$OUT/signer/key.pem" SIGN_NO_TIMESTAMP=1 \
    sh "$MAKE_PACKAGE" "$WIN" "$OUT/qdxvemo4__v123.bin" "$OUT/signed" >"$WORK/log" 2>&1 \
    || { cat "$WORK/log"; die "make-package.sh with an update file and a certificate"; }
cat "$WORK/log"
echo "the signed package took $(($(date +%s) - started)) s"
# The three programs, the uninstaller (a temporary file of makensis's) and
# the installer.
check "make-package.sh signed five files" [ "$(grep -c '^sign.sh: signed ' "$WORK/log")" -eq 5 ]

# --- an older build, for the installer's upgrade ---------------------------------------
# The same files and one that only it has, as version 0.9.0 (unsigned,
# packed fast): windows_installer_inside.sh installs it, then this one.
OLDER="$OUT/older"
rm -rf "$OLDER" && mkdir -p "$OLDER/extra"
echo "a file of the older version only" >"$OLDER/extra/older-only.txt"
sed 's/^!define QDX_VERSION .*/!define QDX_VERSION "0.9.0"/' "$WIN/packaging/windows/package.nsh" >"$OLDER/package.nsh"
sed -e "s#^!macro QDX_INSTALL_FILES\$#&\\n  SetOutPath \"\$INSTDIR\"\\n  File \"$OLDER/extra/older-only.txt\"#" \
    -e 's#^!macro QDX_REMOVE_FILES$#&\n  Delete "$INSTDIR\\older-only.txt"#' "$OUT/signed/files.nsh" >"$OLDER/files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -X"SetCompressor /FINAL zlib" -DQDX_PACKAGE_NSH="$OLDER/package.nsh" \
    -DQDX_FILES_NSH="$OLDER/files.nsh" -DQDX_OUTFILE="$OLDER/qdxvemo4-updater-0.9.0-windows-x64-setup.exe" -DQDX_SIZE_KB=1 \
    -DQDX_UPDATE_FILE=qdxvemo4__v123.bin "$SRC/packaging/windows/installer.nsi" >"$WORK/log" 2>&1
check "an older build's installer was made" [ -f "$OLDER/qdxvemo4-updater-0.9.0-windows-x64-setup.exe" ] || cat "$WORK/log"
[ "$FAILURES" -eq 0 ] && touch "$OUT/made"
finish
