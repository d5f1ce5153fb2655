#!/bin/sh
# cpack's tarball holds one folder with exactly the shipped files, whose
# binaries need only what every supported desktop has; unpacked into an empty
# folder, with an update file made by the bundled tool beside the program, it
# updates the simulated controller.
#   bundle_test.sh SOURCE_DIR BUILD_DIR
set -u
SRC="$1"; BUILD="$2"
. "$SRC/tests/packaging/common.sh"

(cd "$BUILD" && cpack -G TGZ -B "$WORK/out") >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; die "cpack"; }
set -- "$WORK"/out/*.tar.gz
[ $# -eq 1 ] && [ -f "$1" ] || die "expected one tarball, found: $*"
TARBALL="$1"
TOP=$(basename "$TARBALL" .tar.gz)
echo "tarball: $(basename "$TARBALL")"
check "a SHA-256 checksum comes with the tarball" \
    sh -c "cd '$WORK/out' && sha256sum -c --quiet '$TOP.tar.gz.sha256'"

# (A folder entry of its own for the top folder is optional in a tarball.)
tar tzf "$TARBALL" | sed 's#/$##' | grep -vx "$TOP" | sort >"$WORK/listed"
sort >"$WORK/expected" <<LIST
$TOP/70-qdxvemo4.rules
$TOP/LICENSE.txt
$TOP/QDXVemo4UpdateProgram
$TOP/README.txt
$TOP/font-licences
$TOP/font-licences/MotoyaLMaru-LICENSE.txt
$TOP/font-licences/NotoSans-LICENSE.txt
$TOP/font-licences/NotoSansCJK-LICENSE.txt
$TOP/install-udev-rule.sh
$TOP/qdxvemo4-update
$TOP/qdxvemo4-updfile
$TOP/third-party-licences
$TOP/third-party-licences/JUCE.txt
$TOP/third-party-licences/libsodium.txt
LIST
check "the tarball holds one folder with exactly the shipped files" cmp -s "$WORK/listed" "$WORK/expected"
diff "$WORK/expected" "$WORK/listed" >&2

mkdir "$WORK/unpacked"
tar xzf "$TARBALL" -C "$WORK/unpacked" || die "unpacking"
B="$WORK/unpacked/$TOP"
for f in QDXVemo4UpdateProgram qdxvemo4-updfile qdxvemo4-update install-udev-rule.sh; do
    check "$f is executable in the bundle" test -x "$B/$f"
done
check "the bundle's LICENSE.txt is the programs' GPL" cmp -s "$B/LICENSE.txt" "$SRC/LICENSE"
check "the bundle carries JUCE's copyright notice" grep -q "Raw Material Software" "$B/third-party-licences/JUCE.txt"
check "the bundle carries libsodium's copyright notice" grep -q "Frank Denis" "$B/third-party-licences/libsodium.txt"
check "the bundled rule is the one generated for the build" \
    cmp -s "$B/70-qdxvemo4.rules" "$BUILD/packaging/70-qdxvemo4.rules"
for f in QDXVemo4UpdateProgram qdxvemo4-updfile qdxvemo4-update; do
    check_runtime_libs "$B/$f" "$BUILD"
    if release_build "$BUILD"; then check_portable "$B/$f"; else echo "$f: portability not checked in a sanitizer build"; fi
    check "$f in the bundle is stripped" sh -c "! readelf -S '$B/$f' | grep -q '\.debug_info'"
done
version=${TOP#qdxvemo4-updater-}
check "the bundled tool reports the bundle's version" \
    test "$("$B/qdxvemo4-updfile" --version)" = "qdxvemo4-updfile ${version%-linux-*}"

# The update file is made by the bundled tool and lies only in the unpacked
# folder; the updater is started by its path from another folder. The
# simulator and the driver come from the build and source trees.
"$B/qdxvemo4-updfile" make --version 1.23 --date 20261212 --seed 5 "$B/qdxvemo4__v123.bin" >/dev/null \
    || die "the bundled qdxvemo4-updfile could not make an update file"
check "the bundled tool accepts the file it made" \
    sh -c "'$B/qdxvemo4-updfile' check '$B/qdxvemo4__v123.bin' | grep -q valid"
mkdir -p "$WORK/elsewhere"
if (cd "$WORK/elsewhere" && update_with_sim "$BUILD/tools/sim/qdxvemo4-sim" \
        "$SRC/tools/demo-drive.sh" "$B/QDXVemo4UpdateProgram" "$B/qdxvemo4__v123.bin"); then
    pass "the unpacked bundle updates the simulated controller"
else
    fail "the unpacked bundle did not update the simulated controller"
fi

# The command from a terminal finds the same file beside itself.
check "the bundled qdxvemo4-update updates and verifies the simulated controller" \
    sh -c "cd '$WORK/elsewhere' && '$BUILD/tools/sim/qdxvemo4-sim' run --date 20240131 --version 1.05 \
           --expect '$B/qdxvemo4__v123.bin' -- '$B/qdxvemo4-update' --yes | grep -q ': verified: firmware 1.23'"

finish
