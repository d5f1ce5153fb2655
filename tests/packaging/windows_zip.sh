#!/bin/sh
# The portable zip of the Windows package (windows_package.sh made it): one
# folder with the three signed programs, the update file, the README for
# Windows users and the licences, nothing else; the text files in CRLF; the
# checksum files right.
#   windows_zip.sh SOURCE_DIR PACKAGE_DIR PROJECT_VERSION
# Exit 77 (skipped) when there is no package.
set -u
SRC="$1"; PKG="$2"; VERSION="$3"
[ -f "$PKG/made" ] || { echo "SKIP: no Windows package (packaging_windows_package makes it, or says why not)"; exit 77; }
command -v unzip >/dev/null 2>&1 || { echo "SKIP: unzip is not installed (make deps installs it)"; exit 77; }
. "$SRC/tests/packaging/common.sh"
NAME="qdxvemo4-updater-$VERSION-windows-x64"
ZIP="$PKG/signed/$NAME.zip"
STAGE="$PKG/signed/stage/$NAME"

[ -f "$ZIP" ] || die "no $NAME.zip in $PKG/signed"
echo "$NAME.zip: $(stat -c %s "$ZIP") bytes"
unzip -Z1 "$ZIP" | grep -v '/$' | sort >"$WORK/listed"
sort >"$WORK/expected" <<LIST
$NAME/LICENSE.txt
$NAME/QDXVemo4UpdateProgram.exe
$NAME/README.txt
$NAME/font-licences/MotoyaLMaru-LICENSE.txt
$NAME/font-licences/NotoSans-LICENSE.txt
$NAME/font-licences/NotoSansCJK-LICENSE.txt
$NAME/qdxvemo4-update.exe
$NAME/qdxvemo4-updfile.exe
$NAME/qdxvemo4__v123.bin
$NAME/third-party-licences/JUCE.txt
$NAME/third-party-licences/libjpeg-turbo.txt
$NAME/third-party-licences/libpng.txt
$NAME/third-party-licences/libsodium.txt
$NAME/third-party-licences/mingw-w64-runtime.txt
$NAME/third-party-licences/zlib.txt
LIST
if cmp -s "$WORK/listed" "$WORK/expected"; then pass "the zip holds its folder's files, nothing else"
else fail "the zip's files differ from the expected ones:"; diff "$WORK/expected" "$WORK/listed"; fi

unzip -q "$ZIP" -d "$WORK/unpacked" || die "unzip"
GOT="$WORK/unpacked/$NAME"
# The programs as signed (windows_signatures.sh verifies the stage's), the
# update file as given.
for file in QDXVemo4UpdateProgram.exe qdxvemo4-update.exe qdxvemo4-updfile.exe; do
    check "$file is the signed program" cmp -s "$GOT/$file" "$STAGE/$file"
done
check "the update file is the one given, byte for byte" cmp -s "$GOT/qdxvemo4__v123.bin" "$PKG/qdxvemo4__v123.bin"

# Every line of a text file ends in CR LF, and without the CRs it is its
# source.
crlf_copy_of() {  # crlf_copy_of FILE SOURCE
    lines=$(wc -l <"$1")
    [ "$lines" -gt 0 ] && [ "$(grep -c "$(printf '\r')\$" "$1")" -eq "$lines" ] \
        && tr -d '\r' <"$1" | cmp -s - "$2"
}
check "README.txt is the Windows users' guide, CRLF" crlf_copy_of "$GOT/README.txt" "$SRC/packaging/windows/README-windows.txt"
check "LICENSE.txt is the GPL-3.0 of LICENSE, CRLF" crlf_copy_of "$GOT/LICENSE.txt" "$SRC/LICENSE"
for licence in "$SRC"/lang/fonts/*-LICENSE.txt; do
    name=$(basename "$licence")
    check "font-licences/$name, CRLF" crlf_copy_of "$GOT/font-licences/$name" "$licence"
done
# Each linked-in library's notice keeps its copyright lines (the ISC, BSD
# and IJG terms ask for them in every binary copy), in CRLF.
crlf_notice_naming() {  # crlf_notice_naming FILE TEXT
    lines=$(wc -l <"$1")
    grep -qF "$2" "$1" && [ "$(grep -c "$(printf '\r')\$" "$1")" -eq "$lines" ]
}
for pair in JUCE="Raw Material Software" zlib="Jean-loup Gailly" mingw-w64-runtime=winpthreads \
            libpng="Glenn Randers-Pehrson" libjpeg-turbo="Independent JPEG Group" libsodium="Frank Denis"; do
    check "third-party-licences/${pair%%=*}.txt names ${pair#*=}, CRLF" \
        crlf_notice_naming "$GOT/third-party-licences/${pair%%=*}.txt" "${pair#*=}"
done
check "README.txt says where the installer puts the programs" \
    grep -qF 'C:\Program Files\QDX-Vemo4 Updater\' "$GOT/README.txt"

check "the checksum files match the zip and the installer" \
    sh -c "cd '$PKG/signed' && sha256sum --quiet -c '$NAME.zip.sha256' '$NAME-setup.exe.sha256'"
finish
