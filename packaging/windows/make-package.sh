#!/bin/sh
# Makes what a maker ships for Windows from a Windows build tree (make
# windows):
#   make-package.sh WINDOWS_BUILD [UPDATE_FILE [OUT_DIR]]   (OUT_DIR: WINDOWS_BUILD/package)
# leaves in OUT_DIR
#   qdxvemo4-updater-VERSION-windows-x64.zip        the portable folder
#   qdxvemo4-updater-VERSION-windows-x64-setup.exe  the installer (NSIS)
# each with a .sha256 beside it, and stage/, the folder both were made from.
# Both hold the three programs, UPDATE_FILE when given (and UPDATE_FILE.minisig
# when there is one), README.txt (for Windows users) and the licences.
# UPDATE_FILE is judged first by the updater's own code, its signature against
# the keys the Windows build holds: an invalid or, with keys, unsigned file
# stops the package with its error ID.
#
# Environment:
#   UPDFILE_TOOL   the Linux build's qdxvemo4-updfile, which judges UPDATE_FILE
#   SIGN_CERT, SIGN_KEY, SIGN_PASS_FILE, SIGN_TIMESTAMP_URL (SIGN_NO_TIMESTAMP)
#                  sign every program, the uninstaller and the installer
#                  (sign.sh); unsigned without them
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
WIN=$(cd "$1" && pwd)
UPDATE_FILE="${2:-}"
OUT=$(mkdir -p "${3:-$WIN/package}" && cd "${3:-$WIN/package}" && pwd)
PACKAGE_NSH="$WIN/packaging/windows/package.nsh"

die() { echo "make windows-package: $*" >&2; exit 1; }
. "$HERE/../judge-update-file.sh"

nsh_define() {  # nsh_define NAME: its value in package.nsh
    sed -n "s/^!define $1 \"\\(.*\\)\"\$/\\1/p" "$PACKAGE_NSH"
}

check_inputs() {
    [ -f "$PACKAGE_NSH" ] || die "no Windows build in $WIN (make windows makes it)"
    for exe in $PROGRAMS; do
        [ -f "$WIN/$exe" ] || die "$WIN/$exe is not built (make windows builds it)"
    done
    for tool in zip makensis; do
        command -v $tool >/dev/null || die "$tool is not installed (make deps installs it)"
    done
    [ -z "$UPDATE_FILE" ] || [ -x "${UPDFILE_TOOL:-}" ] \
        || die "UPDFILE_TOOL must name the Linux qdxvemo4-updfile, which judges $UPDATE_FILE"
}

# Text files for Notepad and its kin: CRLF line ends.
crlf() {  # crlf FROM TO
    sed 's/\r*$/\r/' "$1" >"$2"
}

# The folder the zip holds and the installer installs.
stage() {
    rm -rf "$OUT/stage"
    mkdir -p "$DIR/font-licences"
    for exe in $PROGRAMS; do cp "$WIN/$exe" "$DIR/"; done
    [ -z "$UPDATE_FILE" ] || cp "$UPDATE_FILE" "$DIR/"
    [ -z "$UPDATE_SIGNATURE" ] || cp "$UPDATE_SIGNATURE" "$DIR/"
    crlf "$HERE/README-windows.txt" "$DIR/README.txt"
    crlf "$SRC/LICENSE" "$DIR/LICENSE.txt"
    for licence in "$SRC"/lang/fonts/*-LICENSE.txt; do
        crlf "$licence" "$DIR/font-licences/$(basename "$licence")"
    done
    third_party_licences
    # Signed before they are zipped or packed into the installer.
    for exe in $PROGRAMS; do sh "$HERE/sign.sh" "$DIR/$(basename "$exe")"; done
}

# The programs are linked statically (cmake/Windows.cmake), so they carry
# the notices of every library linked in: JUCE, zlib, the mingw-w64 runtime
# with winpthreads (Debian's copyright files of the packages they come from)
# and libpng, libjpeg-turbo and libsodium (those of the source packages built
# for the target). The GCC runtimes need none (their runtime library exception).
third_party_licences() {
    mkdir -p "$DIR/third-party-licences"
    deps=$(nsh_define QDX_DEPS_LICENCES)
    for pair in JUCE="$(nsh_define QDX_JUCE_NOTICE)" \
                zlib=/usr/share/doc/libz-mingw-w64/copyright \
                mingw-w64-runtime=/usr/share/doc/mingw-w64-x86-64-dev/copyright \
                libpng="$deps/libpng1.6.txt" libjpeg-turbo="$deps/libjpeg-turbo.txt" \
                libsodium="$deps/libsodium.txt"; do
        [ -f "${pair#*=}" ] || die "${pair#*=} is missing: the notice of ${pair%%=*}, which the programs link in"
        crlf "${pair#*=}" "$DIR/third-party-licences/${pair%%=*}.txt"
    done
}

# The staged files as NSIS macros, installed and removed by name: the
# uninstaller removes exactly what was installed, then the folders that this
# left empty. (printf, not echo: dash's echo takes backslashes for escapes.)
files_nsh() {
    files=$(cd "$DIR" && find . -type f | sed 's#^\./##' | sort)
    printf '%s\n' '!macro QDX_INSTALL_FILES'
    for file in $files; do
        printf '  SetOutPath "$INSTDIR%s"\n  File "%s"\n' "$(windows_folder "$file")" "$DIR/$file"
    done
    printf '%s\n' '!macroend' '!macro QDX_REMOVE_FILES'
    for file in $files; do printf '  Delete "$INSTDIR\\%s"\n' "$(windows_path "$file")"; done
    for dir in $(cd "$DIR" && find . -mindepth 1 -type d | sed 's#^\./##' | sort -r); do
        printf '  RMDir "$INSTDIR\\%s"\n' "$(windows_path "$dir")"
    done
    printf '%s\n' '!macroend'
}
windows_path() { printf '%s' "$1" | tr / '\\'; }
windows_folder() {  # windows_folder PATH: "\sub" for sub/file, "" for file
    case "$1" in */*) printf '\\%s' "$(windows_path "${1%/*}")" ;; esac
}

installer() {
    files_nsh >"$OUT/files.nsh"
    # Every warning an error: a message missing in one of the languages
    # would show blank there.
    set -- -V2 -WX -INPUTCHARSET UTF8 -DQDX_PACKAGE_NSH="$PACKAGE_NSH" -DQDX_FILES_NSH="$OUT/files.nsh" \
        -DQDX_OUTFILE="$OUT/$SETUP" -DQDX_SIZE_KB="$(du -sk "$DIR" | cut -f1)"
    [ -z "$UPDATE_FILE" ] || set -- "$@" -DQDX_UPDATE_FILE="$(basename "$UPDATE_FILE")"
    [ -z "${SIGN_CERT:-}" ] || set -- "$@" -DQDX_SIGN_UNINSTALLER="$HERE/sign.sh"
    SIGN_DESCRIPTION="$PRODUCT" makensis "$@" "$HERE/installer.nsi" || die "makensis failed"
    SIGN_DESCRIPTION="$PRODUCT" sh "$HERE/sign.sh" "$OUT/$SETUP"
}

# makensis runs the uninstaller's signing from another folder.
for var in SIGN_CERT SIGN_KEY SIGN_PASS_FILE; do
    eval "value=\${$var:-}"
    [ -z "$value" ] || export "$var=$(readlink -f "$value")"
done
PROGRAMS="app/QDXVemo4UpdateProgram.exe tools/update/qdxvemo4-update.exe tools/qdxvemo4-updfile.exe"
check_inputs
VERSION=$(nsh_define QDX_VERSION)
PRODUCT=$(nsh_define QDX_PRODUCT)
NAME="qdxvemo4-updater-$VERSION-windows-x64"
DIR="$OUT/stage/$NAME"
SETUP="$NAME-setup.exe"
rm -f "$OUT/$NAME.zip" "$OUT/$NAME.zip.sha256" "$OUT/$SETUP" "$OUT/$SETUP.sha256"

take_update_file "make windows-package" "${UPDFILE_TOOL:-}" "$(build_keys "$WIN")"
stage
(cd "$OUT/stage" && zip -q -X -r -9 "$OUT/$NAME.zip" "$NAME") || die "zip failed"
installer
(cd "$OUT" && sha256sum "$NAME.zip" >"$NAME.zip.sha256" && sha256sum "$SETUP" >"$SETUP.sha256")
echo "make windows-package: $OUT/$NAME.zip"
echo "make windows-package: $OUT/$SETUP"
