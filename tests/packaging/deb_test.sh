#!/bin/sh
# `make deb`'s script builds the Debian package: an invalid update file stops
# it with its error ID; without one the package holds none; with one it lies
# beside the program. The package's files, control fields (Depends computed
# from the binaries), maintainer scripts and metadata are checked, lintian
# reports no error, and the package unpacked with dpkg-deb -x updates the
# simulated controller with its own tools.
#   deb_test.sh SOURCE_DIR BUILD_DIR
set -u
SRC="$1"; BUILD="$2"
. "$SRC/tests/packaging/common.sh"
MAKE_DEB="$SRC/packaging/deb/make-deb.sh"
UPDFILE="$BUILD/tools/qdxvemo4-updfile"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
DEB_NAME="qdxvemo4-updater_${VERSION}_$(dpkg --print-architecture).deb"

"$UPDFILE" make --version 1.23 --date 20261212 --seed 3 "$WORK/qdxvemo4__v123.bin" >/dev/null || die "making an update file"

# --- update files the build must refuse, with the updater's error ID ---------
head -c 1000 "$WORK/qdxvemo4__v123.bin" >"$WORK/qdxvemo4__v124.bin"
cp "$WORK/qdxvemo4__v123.bin" "$WORK/firmware.bin"
cp "$WORK/qdxvemo4__v123.bin" "$WORK/qdxvemo4__v125.bin"
printf 'q' | dd of="$WORK/qdxvemo4__v125.bin" bs=1 seek=$((0x1D0001)) conv=notrunc 2>/dev/null
while read -r file id what; do
    out="$WORK/refused-$file"
    if sh "$MAKE_DEB" "$BUILD" "$WORK/$file" "$out" >"$WORK/refused.log" 2>&1; then
        fail "a $what was packaged"
    elif grep -q "$id" "$WORK/refused.log" && ! ls "$out"/*.deb >/dev/null 2>&1; then
        pass "a $what stops the build with $id"
    else
        cat "$WORK/refused.log"; fail "a $what: no $id, or a package was left"
    fi
done <<CASES
qdxvemo4__v124.bin 0x0E03 file of the wrong size
qdxvemo4__v125.bin 0x0E04 file with a bad version text
firmware.bin 0x0E01 file the updater would not pick by its name
missing__v126.bin 0x0E01 missing file
CASES

# --- the package without and with an update file ---------------------------
build_deb() {  # build_deb OUT_DIR [UPDATE_FILE]
    sh "$MAKE_DEB" "$BUILD" "${2:-}" "$1" >"$1.log" 2>&1 || { cat "$1.log"; die "make-deb.sh ${2:-}"; }
    [ -f "$1/$DEB_NAME" ] || { ls "$1"; die "no $DEB_NAME"; }
}
build_deb "$WORK/plain"
build_deb "$WORK/maker" "$WORK/qdxvemo4__v123.bin"
DEB="$WORK/maker/$DEB_NAME"
pass "built $DEB_NAME"

deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./#/#' | sort; }
sort >"$WORK/expected" <<LIST
/usr/bin/QDXVemo4UpdateProgram
/usr/bin/qdxvemo4-sim
/usr/bin/qdxvemo4-update
/usr/bin/qdxvemo4-updfile
/usr/lib/qdxvemo4/QDXVemo4UpdateProgram
/usr/lib/qdxvemo4/install-udev-rule.sh
/usr/lib/qdxvemo4/qdxvemo4-update
/usr/lib/qdxvemo4/qdxvemo4__v123.bin
/usr/lib/udev/rules.d/70-qdxvemo4.rules
/usr/share/applications/qdxvemo4-updater.desktop
/usr/share/doc/qdxvemo4-updater/README.txt
/usr/share/doc/qdxvemo4-updater/changelog.gz
/usr/share/doc/qdxvemo4-updater/copyright
/usr/share/doc/qdxvemo4-updater/fonts/MotoyaLMaru-LICENSE.txt
/usr/share/doc/qdxvemo4-updater/fonts/NotoSans-LICENSE.txt
/usr/share/doc/qdxvemo4-updater/fonts/NotoSansCJK-LICENSE.txt
/usr/share/icons/hicolor/scalable/apps/qdxvemo4-updater.svg
$(for s in 16 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${s}x${s}/apps/qdxvemo4-updater.png"; done)
/usr/share/man/man1/QDXVemo4UpdateProgram.1.gz
/usr/share/man/man1/qdxvemo4-sim.1.gz
/usr/share/man/man1/qdxvemo4-update.1.gz
/usr/share/man/man1/qdxvemo4-updfile.1.gz
/usr/share/metainfo/org.qdxvemo4.updater.metainfo.xml
LIST
deb_files "$DEB" >"$WORK/listed"
check "the package holds exactly the installed layout under /usr, with the update file" \
    cmp -s "$WORK/expected" "$WORK/listed"
diff "$WORK/expected" "$WORK/listed" >&2
deb_files "$WORK/plain/$DEB_NAME" >"$WORK/listed-plain"
check "without UPDATE_FILE the package is the same but holds no update file" \
    sh -c "grep -v '\.bin$' '$WORK/expected' | cmp -s - '$WORK/listed-plain'"
check "every file belongs to root" sh -c "! dpkg-deb -c '$DEB' | awk '{print \$2}' | grep -vx root/root"

# --- control fields -----------------------------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
check "Package, Version and Architecture" test "$(field Package) $(field Version) $(field Architecture)" \
    = "qdxvemo4-updater $VERSION $(dpkg --print-architecture)"
check "Maintainer, Section and Description are set" \
    sh -c "dpkg-deb -f '$DEB' Maintainer | grep -q '<.*@.*>' && test -n \"\$(dpkg-deb -f '$DEB' Section)\" && dpkg-deb -f '$DEB' Description | grep -q 'QDX-Vemo4'"
DEPENDS=$(field Depends)
echo "Depends: $DEPENDS"
# What dpkg-shlibdeps finds in the packaged binaries, run here by hand.
dpkg-deb -x "$DEB" "$WORK/root"
mkdir -p "$WORK/shlibs/debian" && : >"$WORK/shlibs/debian/control"
(cd "$WORK/shlibs" && dpkg-shlibdeps -O "$WORK/root/usr/lib/qdxvemo4/QDXVemo4UpdateProgram" \
    "$WORK/root/usr/bin/qdxvemo4-updfile" "$WORK/root/usr/bin/qdxvemo4-sim" 2>/dev/null) \
    | sed -n 's/^shlibs:Depends=//p' | tr ',' '\n' | sed 's/^ *//' | sort >"$WORK/computed"
echo "$DEPENDS" | tr ',' '\n' | sed 's/^ *//' | sort >"$WORK/declared"
check "Depends is what dpkg-shlibdeps computes from the binaries" \
    sh -c "test -s '$WORK/computed' && cmp -s '$WORK/computed' '$WORK/declared'"
for lib in libc6 libudev1 libpng16-16 libumockdev0; do
    check "Depends names $lib with a minimal version" sh -c "echo ', $DEPENDS' | grep -qF ', $lib (>= '"
done
# The C++ runtime and the JPEG library are linked in: a package that asked
# for them would not install where their names differ.
if release_build "$BUILD"; then
    for lib in libstdc++6 libgcc-s1 libjpeg62-turbo; do
        check "Depends does not name $lib" sh -c "! echo ', $DEPENDS' | grep -qF ', $lib '"
    done
else
    echo "the runtimes linked in: not checked in a sanitizer build"
fi

# --- maintainer scripts: the rule applied at once where udev runs ----------
dpkg-deb -e "$DEB" "$WORK/control"
mkdir -p "$WORK/stub"
cat >"$WORK/stub/udevadm" <<'STUB'
#!/bin/sh
echo "udevadm $*" >>"$UDEVADM_LOG"
case "$*" in *--ping*) exit "$PING_STATUS" ;; *--reload-rules*) exit "$RELOAD_STATUS" ;; esac
STUB
chmod +x "$WORK/stub/udevadm"
RELOADED="udevadm control --ping|udevadm control --reload-rules|udevadm trigger --subsystem-match=hidraw --action=change"
while read -r script arg ping reload expected; do
    : >"$WORK/udevadm.log"
    if UDEVADM_LOG="$WORK/udevadm.log" PING_STATUS=$ping RELOAD_STATUS=$reload PATH="$WORK/stub:$PATH" \
            "$WORK/control/$script" "$arg"; then status=0; else status=$?; fi
    calls=$(paste -sd'|' "$WORK/udevadm.log")
    [ "$expected" = "-" ] && expected=""
    [ "$expected" = "reload" ] && expected="$RELOADED"
    [ "$expected" = "ping" ] && expected="udevadm control --ping"
    [ "$expected" = "ping+reload" ] && expected="udevadm control --ping|udevadm control --reload-rules"
    check "$script $arg (ping $ping, reload $reload) exits 0 and calls: ${calls:-nothing}" \
        test "$status:$calls" = "0:$expected"
done <<CASES
postinst configure 0 0 reload
postinst configure 1 0 ping
postinst configure 0 1 ping+reload
postinst abort-upgrade 0 0 -
postrm remove 0 0 reload
postrm remove 1 0 ping
postrm upgrade 0 0 -
CASES
check "postinst without udevadm at all exits 0" env PATH=/nonexistent /bin/sh "$WORK/control/postinst" configure

# --- lintian ----------------------------------------------------------------
lintian --tag-display-limit 0 --info "$DEB" >"$WORK/lintian.log" 2>&1
echo "--- lintian:"; cat "$WORK/lintian.log"; echo "---"
check "lintian reports no error" sh -c "! grep -q '^E:' '$WORK/lintian.log'"

# --- the unpacked package's files -------------------------------------------
R="$WORK/root"
check "the packaged rule is the one generated for the build" \
    cmp -s "$R/usr/lib/udev/rules.d/70-qdxvemo4.rules" "$BUILD/packaging/70-qdxvemo4.rules"
check "the packaged update file is the maker's" cmp -s "$R/usr/lib/qdxvemo4/qdxvemo4__v123.bin" "$WORK/qdxvemo4__v123.bin"
DESKTOP="$R/usr/share/applications/qdxvemo4-updater.desktop"
check "the desktop entry passes desktop-file-validate" desktop-file-validate "$DESKTOP"
check "the desktop entry starts /usr/lib/qdxvemo4/QDXVemo4UpdateProgram" \
    grep -qxF 'Exec="/usr/lib/qdxvemo4/QDXVemo4UpdateProgram"' "$DESKTOP"
check "the metainfo passes appstreamcli validate --no-net" \
    appstreamcli validate --no-net "$R/usr/share/metainfo/org.qdxvemo4.updater.metainfo.xml"
for f in QDXVemo4UpdateProgram qdxvemo4-update qdxvemo4-updfile qdxvemo4-sim; do
    check "man page of $f formats without a warning" \
        sh -c "test -z \"\$(man --warnings -l '$R/usr/share/man/man1/$f.1.gz' 2>&1 >/dev/null)\""
done

# The unpacked package updates the simulated controller: its own simulator
# hosts its updater, started by name through its /usr/bin, with the update
# file the package put beside the program.
updates_by_name "$R/usr/bin" "$R/usr/lib/qdxvemo4/qdxvemo4__v123.bin" \
    "the unpacked package updates the simulated controller"

# The bench command as a shell finds it: typed by name through the package's
# /usr/bin link from another folder. Each controller of --all is updated by
# this same program started again, so the link must not mislead it. The
# controller already holds the file's date: the shorter update suffices.
mkdir -p "$WORK/elsewhere"
if (cd "$WORK/elsewhere" && PATH="$R/usr/bin:$PATH" XDG_STATE_HOME="$WORK/state" \
        qdxvemo4-sim run --date 20261212 --version 1.05 \
        --expect "$R/usr/lib/qdxvemo4/qdxvemo4__v123.bin" -- qdxvemo4-update --all --yes) \
        >"$WORK/all-by-name.log" 2>&1 && grep -q "flash matches" "$WORK/all-by-name.log"; then
    pass "the unpacked package's qdxvemo4-update --all, typed by name, updates the controller"
else
    cat "$WORK/all-by-name.log"
    fail "the unpacked package's qdxvemo4-update --all, typed by name, did not update the controller"
fi

finish
