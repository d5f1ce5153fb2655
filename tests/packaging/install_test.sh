#!/bin/sh
# `cmake --install` into a temporary prefix lays out every file, the installed
# updater (started by name through PATH, from another folder) updates the
# simulated controller with the update file in its own folder, and the
# install manifest undoes it all (`make uninstall`).
#   install_test.sh SOURCE_DIR BUILD_DIR
set -u
SRC="$1"; BUILD="$2"
. "$SRC/tests/packaging/common.sh"

# The test's install must not replace the manifest of the user's own install.
MANIFEST="$BUILD/install_manifest.txt"
if [ -f "$MANIFEST" ]; then cp -p "$MANIFEST" "$WORK/manifest.saved"; fi
at_exit "if [ -f '$WORK/manifest.saved' ]; then cp -p '$WORK/manifest.saved' '$MANIFEST'; else rm -f '$MANIFEST'; fi"

P="$WORK/prefix with space"
cmake --install "$BUILD" --prefix "$P" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; die "cmake --install"; }

APPDIR="$P/lib/qdxvemo4"
for f in bin/QDXVemo4UpdateProgram bin/qdxvemo4-updfile bin/qdxvemo4-sim bin/qdxvemo4-update \
         lib/qdxvemo4/QDXVemo4UpdateProgram lib/qdxvemo4/install-udev-rule.sh lib/qdxvemo4/qdxvemo4-update; do
    check "$f is installed and executable" test -f "$P/$f" -a -x "$P/$f"
done
for f in lib/udev/rules.d/70-qdxvemo4.rules share/applications/qdxvemo4-updater.desktop \
         share/doc/qdxvemo4-updater/README.txt share/man/man1/qdxvemo4-update.1; do
    check "$f is installed" test -s "$P/$f"
done
check "the installed rule is the one generated for the build" \
    cmp -s "$P/lib/udev/rules.d/70-qdxvemo4.rules" "$BUILD/packaging/70-qdxvemo4.rules"

for size in 48 128 256; do
    icon="$P/share/icons/hicolor/${size}x${size}/apps/qdxvemo4-updater.png"
    check "icon ${size}x${size} is a PNG of that size" \
        test "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}"
done

DESKTOP="$P/share/applications/qdxvemo4-updater.desktop"
check "desktop entry passes desktop-file-validate" desktop-file-validate "$DESKTOP"
check "desktop entry's StartupWMClass is the window's class" \
    grep -qx 'StartupWMClass=QDXVemo4UpdateProgram' "$DESKTOP"
check "desktop entry starts the real executable by its absolute path" \
    grep -qxF "Exec=\"$APPDIR/QDXVemo4UpdateProgram\"" "$DESKTOP"
check "desktop entry's icon is installed under that name" grep -qx 'Icon=qdxvemo4-updater' "$DESKTOP"

for f in "$APPDIR/QDXVemo4UpdateProgram" "$P/bin/qdxvemo4-updfile"; do
    check_runtime_libs "$f" "$BUILD"
done

# The update file goes beside the real executable; the user starts the
# updater by name from another folder, as a shell would. The driver finds the
# window by its WM_CLASS, the name the desktop entry gives as StartupWMClass.
"$P/bin/qdxvemo4-updfile" make --version 1.23 --date 20261212 --seed 11 "$APPDIR/qdxvemo4__v123.bin" >/dev/null \
    || die "making the update file"
mkdir -p "$WORK/elsewhere"
if (cd "$WORK/elsewhere" && PATH="$P/bin:$PATH" update_with_sim qdxvemo4-sim \
        "$SRC/tools/demo-drive.sh" QDXVemo4UpdateProgram "$APPDIR/qdxvemo4__v123.bin"); then
    pass "installed updater, started by name, updates the controller from lib/qdxvemo4/"
else
    fail "installed updater did not update the simulated controller"
fi
# The command, by name through PATH (a link in bin/), finds the same file.
check "installed qdxvemo4-update, started by name, updates and verifies from lib/qdxvemo4/" \
    sh -c "cd '$WORK/elsewhere' && PATH='$P/bin':\"\$PATH\" qdxvemo4-sim run --date 20240131 --version 1.05 \
           -- qdxvemo4-update --yes | grep -q ': verified: firmware 1.23'"
rm -f "$APPDIR/qdxvemo4__v123.bin"

make -s -C "$SRC" uninstall BUILD="$BUILD" >"$WORK/uninstall.log" 2>&1 || { cat "$WORK/uninstall.log"; fail "make uninstall"; }
left=$(find "$P" -type f -o -type l)
check "make uninstall removes every installed file" test -z "$left"
[ -z "$left" ] || echo "left behind: $left" >&2

finish
