#!/bin/sh
# The application and its tools configure without the test, benchmark and
# simulator dependencies: a second build tree with those parts off is
# configured (not built) where GoogleTest, Google Benchmark and umockdev
# cannot be found, and must still offer the shipped programs.
#   app_only_configure.sh SOURCE_DIR
set -u
SRC="$1"
WORK=$(mktemp -d) || exit 1
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# pkg-config sees every .pc file of the system but umockdev's.
mkdir "$WORK/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
    for pc in "$dir"/*.pc; do
        case $(basename "$pc") in umockdev*) ;; *) [ -e "$pc" ] && ln -sf "$pc" "$WORK/pc/" ;; esac
    done
done
PKG_CONFIG_LIBDIR="$WORK/pc" pkg-config --exists umockdev-1.0 && fail "umockdev still visible"

PKG_CONFIG_LIBDIR="$WORK/pc" cmake -S "$SRC" -B "$WORK/build" \
    -DQDX_BUILD_TESTS=OFF -DQDX_BUILD_BENCH=OFF -DQDX_BUILD_SIM=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$WORK/configure.log" 2>&1 || { cat "$WORK/configure.log"; fail "the application-only configure failed"; }

targets=$(cmake --build "$WORK/build" --target help)
for t in QDXVemo4UpdateProgram qdxvemo4-updfile qdxvemo4-update; do
    echo "$targets" | grep -q "\.\.\. $t\$" || fail "no target $t"
done
for t in qdxvemo4-sim qdxsim qdx_test_main engine_bench; do
    echo "$targets" | grep -q "\.\.\. $t\$" && fail "target $t configured although its part is off"
done
echo "ok: the application and its tools configure with JUCE, libudev, libsystemd and the compiler alone"
