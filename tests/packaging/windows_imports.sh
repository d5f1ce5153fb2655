#!/bin/sh
# The Windows programs as `make windows` builds them: each needs no DLL that
# a Windows 10 or 11 lacks, carries its version information, icon and
# manifest, and starts under Wine; qdxvemo4-updfile.exe judges update files
# as the Linux tool does (same output, same exit status).
#   windows_imports.sh SOURCE_DIR WINDOWS_BUILD LINUX_UPDFILE PROJECT_VERSION
# Exit 77 (ctest: skipped) when there is no Windows build or no Wine.
set -u
SRC="$1"
WIN="$2"
LINUX_UPDFILE="$3"
VERSION="$4"
OBJDUMP=x86_64-w64-mingw32-objdump
OBJCOPY=x86_64-w64-mingw32-objcopy

skip() { echo "SKIP: $*"; exit 77; }
[ -f "$WIN/CMakeCache.txt" ] || skip "no Windows build in $WIN (make windows makes it)"
for tool in $OBJDUMP $OBJCOPY wine wineserver; do
    command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (make windows installs it)"
done
. "$SRC/tests/packaging/common.sh"

GUI=app/QDXVemo4UpdateProgram.exe
UPDATE=tools/update/qdxvemo4-update.exe
UPDFILE=tools/qdxvemo4-updfile.exe

# DLLs that every Windows 10 and 11 installation has in System32. Anything
# else (a MinGW runtime, a libpng DLL) would have to be shipped.
SYSTEM_DLLS="kernel32 user32 gdi32 advapi32 shell32 shlwapi ole32 oleaut32 comdlg32 comctl32
imm32 version winmm ws2_32 wsock32 wininet msvcrt rpcrt4 uxtheme dwmapi dxgi d2d1 dwrite d3d11
setupapi hid cfgmgr32"

check_imports() {  # check_imports EXE
    dlls=$($OBJDUMP -p "$WIN/$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || { fail "$1: objdump lists no imported DLL"; return; }
    bad=""
    for dll in $dlls; do
        case " $(echo $SYSTEM_DLLS) " in *" ${dll%.dll} "*) ;; *) bad="$bad $dll" ;; esac
    done
    echo "$1 imports:" $dlls
    if [ -n "$bad" ]; then fail "$1 needs DLLs that Windows does not have:$bad"
    else pass "$1 needs only Windows' own DLLs"; fi
}

check_subsystem() {  # check_subsystem EXE "Windows GUI"|"Windows CUI"
    if $OBJDUMP -p "$WIN/$1" | grep -q "^Subsystem.*($2)"; then pass "$1 is a $2 program"
    else fail "$1 is not a $2 program: $($OBJDUMP -p "$WIN/$1" | grep '^Subsystem')"; fi
}

# The value that follows KEY among the UTF-16 strings of the version resource.
version_string() {  # version_string RSRC KEY
    strings -el "$1" | awk -v key="$2" 'found { print; exit } $0 == key { found = 1 }'
}

# VS_FIXEDFILEINFO's file version, after its signature 0xFEEF04BD, as
# major.minor.patch.build.
fixed_file_version() {  # fixed_file_version RSRC
    at=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$1" | head -n1 | cut -d: -f1)
    [ -n "$at" ] || return
    od -An -tu2 -j $((at + 8)) -N8 "$1" | awk '{ print $2 "." $1 "." $4 "." $3 }'
}

# Resource types in the resource directory's top level: group icon (0x0e),
# version (0x10), manifest (0x18).
check_resource_types() {  # check_resource_types EXE
    types=$($OBJDUMP -p "$WIN/$1" | sed -n '/The .rsrc Resource Directory/,$p' \
            | sed -n 's/^[0-9a-f]*   Entry: ID: 0x0000\(..\),.*/\1/p' | tr '\n' ' ')
    for t in 0e 10 18; do
        case " $types" in *" $t "*) ;; *) fail "$1 lacks resource type 0x$t (has: $types)"; return ;; esac
    done
    pass "$1 carries an icon, version information and a manifest"
}

check_version_info() {  # check_version_info EXE
    rsrc="$WORK/$(basename "$1").rsrc"
    $OBJCOPY -O binary --only-section=.rsrc "$WIN/$1" "$rsrc" || { fail "$1: no resource section"; return; }
    name=$(basename "$1")
    for pair in "FileVersion=$VERSION" "ProductVersion=$VERSION" "ProductName=QDX-Vemo4 Updater" \
                "OriginalFilename=$name" "InternalName=${name%.exe}"; do
        got=$(version_string "$rsrc" "${pair%%=*}")
        [ "$got" = "${pair#*=}" ] || fail "$1: ${pair%%=*} is '$got', not '${pair#*=}'"
    done
    for key in CompanyName FileDescription; do
        [ -n "$(version_string "$rsrc" $key)" ] || fail "$1: no $key"
    done
    fixed=$(fixed_file_version "$rsrc")
    [ "$fixed" = "$VERSION.0" ] || fail "$1: binary file version is '$fixed', not $VERSION.0"
    for needle in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' 'PerMonitorV2, PerMonitor'; do
        strings "$rsrc" | grep -qF "$needle" || fail "$1: the manifest lacks $needle"
    done
    pass "$1: version $VERSION in its version information, Windows 10/11 manifest"
}

for exe in $GUI $UPDATE $UPDFILE; do
    [ -f "$WIN/$exe" ] || { fail "$WIN/$exe was not built"; continue; }
    check_imports $exe
    check_resource_types $exe
    check_version_info $exe
done
[ -f "$WIN/$GUI" ] && check_subsystem $GUI "Windows GUI"
for exe in $UPDATE $UPDFILE; do [ -f "$WIN/$exe" ] && check_subsystem $exe "Windows CUI"; done
[ -f "$WIN/$UPDFILE" ] || finish

# --- under Wine ----------------------------------------------------------------
# A prefix of this run's own, no prompts for Wine's .NET and HTML engines.
# Wine's null display driver: JUCE's hidden message window, through which
# other threads reach the message thread, is not made without a display.
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
at_exit 'wineserver -k 2>/dev/null'
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 \
    || die "Wine could not make its prefix in $WINEPREFIX"
FILES="$WORK/files"
mkdir -p "$FILES"

# Runs a tool in FILES; its output (line ends as on Linux) in $WORK/out,
# its exit status returned.
run_in_files() {  # run_in_files PROGRAM ARGS...
    (cd "$FILES" && "$@") </dev/null >"$WORK/raw" 2>/dev/null
    status=$?
    tr -d '\r' <"$WORK/raw" >"$WORK/out"
    return $status
}

for exe in $UPDFILE $UPDATE; do
    [ -f "$WIN/$exe" ] || continue
    name=$(basename "$exe" .exe)
    run_in_files wine "$WIN/$exe" --version; status=$?
    out=$(cat "$WORK/out")
    if [ $status -eq 0 ] && [ "$out" = "$name $VERSION" ]; then pass "$exe --version under Wine"
    else fail "$exe --version under Wine: exit $status, '$out'"; fi
done

# The update files judged, each made by the Linux tool: a valid one, one cut
# short, one with an image byte changed (CRC), one whose version text has a
# letter, and one that is not there.
"$LINUX_UPDFILE" make --version 2.05 --date 20260301 --seed 9 "$FILES/qdxvemo4__v205.bin" || die "the Linux tool's make"
head -c 1000 "$FILES/qdxvemo4__v205.bin" >"$FILES/short.bin"
cp "$FILES/qdxvemo4__v205.bin" "$FILES/badcrc.bin"
printf '\001' | dd of="$FILES/badcrc.bin" bs=1 seek=100 conv=notrunc 2>/dev/null
cp "$FILES/qdxvemo4__v205.bin" "$FILES/badversion.bin"
printf 'x' | dd of="$FILES/badversion.bin" bs=1 seek=$((0x1D0002)) conv=notrunc 2>/dev/null
# Names no ANSI code page of an English Windows can hold: the arguments come
# from the wide command line.
cp "$FILES/qdxvemo4__v205.bin" "$FILES/обновление-更新.bin"
mkdir "$FILES/папка-文件夹"
cp "$FILES/qdxvemo4__v205.bin" "$FILES/папка-文件夹/"

# The Linux tool's output and exit status, and the Windows tool's, for one
# command; the verdict's first line must be the one expected.
same_as_linux() {  # same_as_linux WHAT FIRST_LINE ARGS...
    what="$1"; first="$2"; shift 2
    run_in_files "$LINUX_UPDFILE" "$@"; linux_status=$?; cp "$WORK/out" "$WORK/linux"
    run_in_files wine "$WIN/$UPDFILE" "$@"; wine_status=$?
    if [ "$(head -n1 "$WORK/linux")" != "$first" ]; then
        fail "$what: the Linux tool says '$(head -n1 "$WORK/linux")', not '$first'"
    elif [ $linux_status -eq $wine_status ] && cmp -s "$WORK/linux" "$WORK/out"; then
        pass "$what: '$first', exit $wine_status, as on Linux"
    else
        fail "$what: Linux exit $linux_status '$(cat "$WORK/linux")'; Windows exit $wine_status '$(cat "$WORK/out")'"
    fi
}
# what | the verdict's first line | the command
while IFS='|' read -r what first command; do
    # shellcheck disable=SC2086 # the command's words
    same_as_linux "$what" "$first" $command
done <<EOF
a valid file|valid|check qdxvemo4__v205.bin
a short file|error 0x0E03|check short.bin
a bad CRC|error 0x0E05|check badcrc.bin
a bad version text|error 0x0E04|check badversion.bin
a missing file|error 0x0E01|check missing.bin
the file picked in a folder|qdxvemo4__v205.bin|pick .
a valid file named in Russian and Chinese|valid|check обновление-更新.bin
the file picked in a folder named so|qdxvemo4__v205.bin|pick папка-文件夹
EOF

# qdxvemo4-update.exe, started from another folder, takes the update file
# beside itself: none there names that folder; with one, the update goes on
# to look for a controller (none in this prefix).
exited_saying() {  # exited_saying STATUS EXPECTED_STATUS TEXT: of the last run
    [ "$1" -eq "$2" ] && grep -qF "$3" "$WORK/out"
}
if [ -f "$WIN/$UPDATE" ]; then
    mkdir "$WORK/beside"
    cp "$WIN/$UPDATE" "$WORK/beside/"
    beside=$(winepath -w "$WORK/beside" 2>/dev/null)
    run_in_files wine "$WORK/beside/qdxvemo4-update.exe" --yes; status=$?
    check "without an update file beside it, qdxvemo4-update.exe names its own folder (0x0E01, exit 1)" \
        exited_saying $status 1 "0x0E01 (no update file found): no qdxvemo4__vNNN.bin in $beside"
    cp "$FILES/qdxvemo4__v205.bin" "$WORK/beside/"
    run_in_files wine "$WORK/beside/qdxvemo4-update.exe" --yes; status=$?
    check "with one beside it, it looks for a controller (0x0E21, exit 33)" \
        exited_saying $status 33 "0x0E21 (no controller connected)"
    run_in_files wine "$WIN/$UPDATE" --yes --file "нет-无.bin"; status=$?
    check "a file named in Russian and Chinese that is not there is named as given (0x0E01, exit 1)" \
        exited_saying $status 1 "0x0E01 (no update file found): $(winepath -w "$FILES" 2>/dev/null)\\нет-无.bin"
fi

# The window program, on a display (Wine's null driver gives it no screen to
# place its window on), in a prefix of its own.
if [ -f "$WIN/$GUI" ]; then
    if out=$(WINEPREFIX="$WORK/wine-window" "$SRC/tests/support/with-display.sh" \
                 sh "$SRC/tests/packaging/windows_second_start.sh" "$WIN/$GUI" 2>&1); then
        pass "$GUI: $out"
    else
        fail "$GUI under Wine: $out"
    fi
fi

# A file made on Windows is the same file, byte for byte.
run_in_files wine "$WIN/$UPDFILE" make --version 2.05 --date 20260301 --seed 9 windows.bin
check "an update file made under Wine is the Linux tool's, byte for byte" \
    cmp -s "$FILES/windows.bin" "$FILES/qdxvemo4__v205.bin"
finish
