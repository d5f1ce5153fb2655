#!/bin/sh
# Run by windows_installer.sh inside the faked kernel and a Wine prefix of
# its own (with-wine.sh sets WINEPREFIX, Wine's HID bus sees the simulated
# controller):
#   windows_installer_inside.sh SETUP_EXE CERT PROJECT_VERSION OLDER_SETUP_EXE
# 1. a folder given to /D= in quotes (as Wine, deployment tools and shells
#    quote an argument with spaces) is refused, nothing installed; then a
#    silent install: files where README.txt says, Start-menu entries, the
#    Apps & features entry, the uninstaller signed;
# 2. a whole update by the installed qdxvemo4-update.exe, which takes the
#    update file installed beside it;
# 3. while the installed command runs, an install over it and an uninstall
#    are refused, changing nothing; once it has ended, the install goes
#    through again;
# 4. a silent uninstall: none of our files, entries or keys left; a file of
#    the user's in the folder stays, and so does the folder; folders the
#    install made above its own go too, those that were there stay;
# 5. upgrades: an older build installed first (with a file of its own) is
#    removed by its own uninstaller, in its folder or in another.
set -u
SETUP="$1"; CERT="$2"; VERSION="$3"; OLDER="$4"
. "$(dirname "$0")/common.sh"
DIR='C:\Program Files\QDX-Vemo4 Updater'
INST="$WINEPREFIX/drive_c/Program Files/QDX-Vemo4 Updater"
MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QDXVemo4Updater'
STAGE=$(dirname "$SETUP")/stage/qdxvemo4-updater-$VERSION-windows-x64
now() { date +%s; }

# --- install --------------------------------------------------------------------------
wine "$SETUP" /S '/D=C:\Some Folder\QDX'
status=$?
check "a quoted /D= folder is refused with exit status 2 (got $status)" [ $status -eq 2 ]
check "and nothing was installed, there or in the default folder" \
    sh -c "[ ! -e '$WINEPREFIX/drive_c/Some Folder' ] && [ ! -e '$INST' ] && ! wine reg query '$KEY' /reg:64 >/dev/null 2>&1"
# An older build first: the install below is an upgrade over it.
wine "$OLDER" /S || die "the older build's silent install failed (exit $?)"
check "the older build installed its own file" [ -f "$INST/older-only.txt" ]
t=$(now)
wine "$SETUP" /S || die "the silent install failed (exit $?)"
echo "silent install: $(($(now) - t)) s"
check "the upgrade removed the older build's own file" [ ! -e "$INST/older-only.txt" ]
(cd "$STAGE" && find . -type f | sort) >"$WORK/staged"
(cd "$INST" && find . -type f | sort) >"$WORK/installed"
check "the installer put every file of the package into $DIR, and its uninstaller" \
    sh -c "cd '$STAGE' && find . -type f -exec cmp -s '{}' '$INST/{}' ';' -print | sort | { cat; echo ./uninstall.exe; } \
           | sort | cmp -s - '$WORK/installed'"
for link in "QDX-Vemo4 Updater.lnk" "QDX-Vemo4 Updater command prompt.lnk"; do
    check "Start menu: $link" [ -f "$MENU/$link" ]
done
check "the uninstaller is signed by the package's certificate" \
    sh -c "osslsigncode verify -in '$INST/uninstall.exe' -CAfile '$CERT' >/dev/null 2>&1"

# The Apps & features entry: NAME|TYPE|VALUE, as reg query shows it.
wine reg query "$KEY" /reg:64 | tr -d '\r' >"$WORK/key"
size_kb=$(du -sk "$STAGE" | cut -f1)
while IFS='|' read -r name type value; do
    if grep -qE "^ +$name +$type +$value\$" "$WORK/key"; then pass "$name: $value"
    else fail "Uninstall key: no $name $type $value"; fi
done <<VALUES
DisplayName|REG_SZ|QDX-Vemo4 Updater
DisplayVersion|REG_SZ|$VERSION
Publisher|REG_SZ|.+
DisplayIcon|REG_SZ|C:\\\\Program Files\\\\QDX-Vemo4 Updater\\\\QDXVemo4UpdateProgram.exe,0
EstimatedSize|REG_DWORD|$(printf '0x%x' "$size_kb")
UninstallString|REG_SZ|"C:\\\\Program Files\\\\QDX-Vemo4 Updater\\\\uninstall.exe"
QuietUninstallString|REG_SZ|"C:\\\\Program Files\\\\QDX-Vemo4 Updater\\\\uninstall.exe" /S
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1
VALUES

# --- update ---------------------------------------------------------------------------
t=$(now)
(cd /tmp && wine "$DIR\\qdxvemo4-update.exe" --yes --json) </dev/null >"$WORK/update" 2>&1
status=$?
echo "update by the installed command: $(($(now) - t)) s"
tr -d '\r' <"$WORK/update" | grep '"event": "\(found\|result\)"'
check "the installed qdxvemo4-update.exe took the update file beside it" \
    grep -qF "Program Files\\\\QDX-Vemo4 Updater\\\\qdxvemo4__v123.bin" "$WORK/update"
check "and updated the controller, verified (exit $status)" \
    sh -c "[ $status -eq 0 ] && grep -q '\"outcome\": \"verified\"' '$WORK/update'"

# --- a program of ours running --------------------------------------------------------
# Windows keeps a running program's file: installing over it or uninstalling
# is refused (exit 2) and changes nothing; once it has ended, the install
# over the earlier one goes through.
(cd /tmp && exec wine "$DIR\\qdxvemo4-update.exe" --watch --yes) </dev/null >"$WORK/watch" 2>&1 &
tries=300
until grep -q "waiting for controllers" "$WORK/watch" || [ $tries -le 0 ]; do sleep 0.1; tries=$((tries - 1)); done
check "the installed qdxvemo4-update.exe --watch runs" grep -q "waiting for controllers" "$WORK/watch"
snapshot() { (cd "$INST" && find . -type f -exec md5sum '{}' + | sort); wine reg query "$KEY" /reg:64 | tr -d '\r'; }
snapshot >"$WORK/before"
cp "$INST/uninstall.exe" "$WORK/uninstall-copy.exe"
wine "$SETUP" /S; status=$?
check "an install over the running command is refused (exit $status)" [ $status -eq 2 ]
wine cmd /c "$(winepath -w "$WORK/uninstall-copy.exe") /S _?=$DIR"; status=$?
check "an uninstall while it runs is refused (exit $status)" [ $status -eq 2 ]
snapshot >"$WORK/after"
check "neither changed a file or the Apps & features entry" cmp -s "$WORK/before" "$WORK/after"
wine taskkill /f /im qdxvemo4-update.exe >/dev/null 2>&1
wait
wine "$SETUP" /S; status=$?
check "once it has ended, the install over the earlier one goes through (exit $status)" [ $status -eq 0 ]
snapshot >"$WORK/again"
check "and leaves the same files and entry" cmp -s "$WORK/before" "$WORK/again"

# --- uninstall ------------------------------------------------------------------------
# QuietUninstallString, as NSIS's uninstaller runs it: it copies itself to
# the temporary folder and runs that copy on the install folder ("_?=DIR",
# which must stand unquoted at the end of the command line) while the first
# exits. The copy is made and run here, through cmd for that command line,
# so that the test waits for the end.
echo "notes of the user" >"$INST/notes.txt"
cp "$INST/uninstall.exe" "$WORK/uninstall-copy.exe"
t=$(now)
wine cmd /c "$(winepath -w "$WORK/uninstall-copy.exe") /S _?=$DIR" || fail "the silent uninstall failed (exit $?)"
echo "silent uninstall: $(($(now) - t)) s"
left=$(cd "$INST" && find . -mindepth 1 | sort | paste -sd' ')
check "the uninstaller removed all it installed and left the user's file (left: $left)" [ "$left" = "./notes.txt" ]
check "the Start-menu entries are gone" sh -c "! ls '$MENU' | grep -q QDX"
check "the Apps & features entry is gone" sh -c "! wine reg query '$KEY' /reg:64 >/dev/null 2>&1"

# --- folders the install made -----------------------------------------------------------
# /D= naming folders that do not exist yet: the uninstaller takes them away
# again; a folder that was there before stays, though empty.
uninstall_from() {  # uninstall_from WINDOWS_DIR: the silent uninstall, as above
    cp "$(winepath -u "$1")/uninstall.exe" "$WORK/uninstall-copy.exe"
    wine cmd /c "$(winepath -w "$WORK/uninstall-copy.exe") /S _?=$1"
}
mkdir -p "$WINEPREFIX/drive_c/Existing"
for pair in 'C:\Made\New\QDX=Made' 'C:\Existing\QDX=Existing\QDX'; do
    folder=${pair%%=*} gone="$WINEPREFIX/drive_c/$(printf '%s' "${pair#*=}" | tr '\\' /)"
    wine "$SETUP" /S "/D=$folder" || fail "the install into $folder failed"
    check "the install went into $folder" [ -f "$(winepath -u "$folder")/QDXVemo4UpdateProgram.exe" ]
    uninstall_from "$folder" || fail "the uninstall from $folder failed"
    check "after an install into $folder and its uninstall, ${pair#*=} is gone" [ ! -e "$gone" ]
done
check "the folder that was there before stays" [ -d "$WINEPREFIX/drive_c/Existing" ]

# --- an upgrade into another folder -------------------------------------------------------
wine "$OLDER" /S '/D=C:\Older\QDX' || fail "the older build's install into C:\Older\QDX failed"
wine "$SETUP" /S '/D=C:\Newer\QDX' || fail "the upgrade into C:\Newer\QDX failed"
check "the upgrade into another folder removed the older copy" [ ! -e "$WINEPREFIX/drive_c/Older" ]
check "and installed there" [ -f "$WINEPREFIX/drive_c/Newer/QDX/QDXVemo4UpdateProgram.exe" ]
check "Apps & features names this version" \
    sh -c "wine reg query '$KEY' /v DisplayVersion /reg:64 | tr -d '\r' | grep -q ' $VERSION\$'"
uninstall_from 'C:\Newer\QDX' || fail "the uninstall from C:\Newer\QDX failed"
finish
