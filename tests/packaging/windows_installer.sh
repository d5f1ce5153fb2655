#!/bin/sh
# The Windows installer (windows_package.sh made it) under Wine, in one
# prefix, with a simulated controller on the faked kernel: a silent install,
# a whole update by the installed qdxvemo4-update.exe through Wine's HID
# stack, a silent uninstall, upgrades over an older build
# (windows_installer_inside.sh does those). The
# controller's flash must end up holding the update file that the installer
# put beside the command.
#   windows_installer.sh SOURCE_DIR PACKAGE_DIR SIM PROJECT_VERSION
# Exit 77 (skipped) without the package or Wine.
set -u
SRC="$1"; PKG="$2"; SIM="$3"; VERSION="$4"
[ -f "$PKG/made" ] || { echo "SKIP: no Windows package (packaging_windows_package makes it, or says why not)"; exit 77; }
. "$SRC/tests/packaging/common.sh"
started=$(date +%s)

# The controller stays away a second at the restart that ends the update:
# Wine's HID bus misses one that is back at once.
"$SIM" run --restart-delay 1000 --date 20240131 --version 1.05 --expect "$PKG/qdxvemo4__v123.bin" -- \
    "$SRC/tests/support/with-wine.sh" sh "$SRC/tests/packaging/windows_installer_inside.sh" \
    "$(echo "$PKG"/signed/*-setup.exe)" "$PKG/signer/cert.pem" "$VERSION" "$PKG/older/qdxvemo4-updater-0.9.0-windows-x64-setup.exe" >"$WORK/log" 2>&1
status=$?
tr -d '\r' <"$WORK/log"
[ $status -eq 77 ] && exit 77
echo "install, update and uninstall under Wine: $(($(date +%s) - started)) s"
check "the steps under Wine passed (exit $status)" [ $status -eq 0 ]
check "the simulated controller's flash holds the installed update file" grep -q 'flash matches' "$WORK/log"
finish
