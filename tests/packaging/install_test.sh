#!/bin/sh
# `cmake --install` into a temporary prefix lays out every file, the installed
# updater (started by name through PATH, from another folder) updates the
# simulated controller with the update file in its own folder, the install
# says whether udev reads the installed rule, and the install manifest undoes
# it all (`make uninstall`).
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

# The install ends by saying whether udev reads the rule where it went; when
# it does not, it names the script that puts the rule where udev reads it.
# ends_with_note LOG TEXT: TEXT comes after the last file installed.
ends_with_note() {
    awk -v text="$2" 'index($0, text) { at = NR } /^-- (Installing|Up-to-date)/ { last = NR }
                      END { exit !(at > last) }' "$1"
}
check "the install ends saying udev does not read its prefix's rule" \
    ends_with_note "$WORK/install.log" "udev does not read $P/lib/udev/rules.d"
check "... and names the rule installer by its installed path" \
    ends_with_note "$WORK/install.log" "sudo \"$APPDIR/install-udev-rule.sh\""

for f in bin/QDXVemo4UpdateProgram bin/qdxvemo4-updfile bin/qdxvemo4-sim bin/qdxvemo4-update \
         lib/qdxvemo4/QDXVemo4UpdateProgram lib/qdxvemo4/install-udev-rule.sh lib/qdxvemo4/qdxvemo4-update; do
    check "$f is installed and executable" test -f "$P/$f" -a -x "$P/$f"
done
for f in lib/udev/rules.d/70-qdxvemo4.rules share/applications/qdxvemo4-updater.desktop \
         share/doc/qdxvemo4-updater/README.txt share/metainfo/org.qdxvemo4.updater.metainfo.xml \
         share/icons/hicolor/scalable/apps/qdxvemo4-updater.svg \
         share/man/man1/QDXVemo4UpdateProgram.1.gz share/man/man1/qdxvemo4-updfile.1.gz \
         share/man/man1/qdxvemo4-sim.1.gz share/man/man1/qdxvemo4-update.1.gz share/doc/qdxvemo4-updater/fonts/NotoSans-LICENSE.txt \
         share/doc/qdxvemo4-updater/fonts/NotoSansCJK-LICENSE.txt \
         share/doc/qdxvemo4-updater/fonts/MotoyaLMaru-LICENSE.txt; do
    check "$f is installed" test -s "$P/$f"
done
check "the installed rule is the one generated for the build" \
    cmp -s "$P/lib/udev/rules.d/70-qdxvemo4.rules" "$BUILD/packaging/70-qdxvemo4.rules"

for size in 16 24 32 48 64 128 256; do
    icon="$P/share/icons/hicolor/${size}x${size}/apps/qdxvemo4-updater.png"
    check "icon ${size}x${size} is a PNG of that size with transparent corners" \
        test "$(identify -format '%m %wx%h' "$icon" 2>/dev/null) $(convert "$icon" -format '%[fx:p{0,0}.a]' info: 2>/dev/null)" \
        = "PNG ${size}x${size} 0"
done
check "the metainfo passes appstreamcli validate --no-net" \
    appstreamcli validate --no-net "$P/share/metainfo/org.qdxvemo4.updater.metainfo.xml"
rule_id() {  # rule_id idVendor|idProduct: the configured ID, as the generated rule holds it
    sed -n "s/.*$1}==\"\([0-9a-f]*\)\".*/\1/p" "$BUILD/packaging/70-qdxvemo4.rules" | tr a-f A-F
}
check "the metainfo provides the controller's modalias for the configured vendor and product IDs" \
    grep -qF "<modalias>usb:v$(rule_id idVendor)p$(rule_id idProduct)d*</modalias>" \
    "$P/share/metainfo/org.qdxvemo4.updater.metainfo.xml"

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
updates_by_name "$P/bin" "$APPDIR/qdxvemo4__v123.bin" \
    "installed updater, started by name, updates the controller from lib/qdxvemo4/"
# The command, by name through PATH (a link in bin/), finds the same file.
# (Its output is kept, so that a failure shows what the command said.)
check "installed qdxvemo4-update, started by name, updates and verifies from lib/qdxvemo4/" \
    sh -c "cd '$WORK/elsewhere' && PATH='$P/bin':\"\$PATH\" qdxvemo4-sim run --date 20240131 --version 1.05 \
           -- qdxvemo4-update --yes >'$WORK/update.log' 2>&1; grep -q ': verified: firmware 1.23' '$WORK/update.log'"
grep -q ': verified: firmware 1.23' "$WORK/update.log" || cat "$WORK/update.log"
rm -f "$APPDIR/qdxvemo4__v123.bin"

make -s -C "$SRC" uninstall BUILD="$BUILD" >"$WORK/uninstall.log" 2>&1 || { cat "$WORK/uninstall.log"; fail "make uninstall"; }
left=$(find "$P" -type f -o -type l)
check "make uninstall removes every installed file" test -z "$left"
[ -z "$left" ] || echo "left behind: $left" >&2

# Other prefixes, staged through DESTDIR (after the uninstall: each install
# writes the manifest anew). udev reads the final location, not the stage.
# prefix | what the install ends with | does it offer the rule installer
while IFS='|' read -r prefix note offers; do
    log="$WORK/destdir-$(echo "$prefix" | tr / _).log"
    DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix "$prefix" >"$log" 2>&1 || { cat "$log"; die "install to $prefix"; }
    check "prefix $prefix: the install ends with '$note'" ends_with_note "$log" "$note"
    if grep -q '^ *sudo .*install-udev-rule.sh' "$log"; then got=yes; else got=no; fi
    check "prefix $prefix: rule installer offered: $offers" test "$got" = "$offers"
    rm -rf "$WORK/stage"
done <<CASES
/usr/local|udev reads the controller's rule from /usr/local/lib/udev/rules.d|no
/usr/local/|udev reads the controller's rule from /usr/local/lib/udev/rules.d|no
/usr|udev reads the controller's rule from /usr/lib/udev/rules.d|no
/opt/qdxvemo4|udev does not read /opt/qdxvemo4/lib/udev/rules.d|yes
CASES

finish
