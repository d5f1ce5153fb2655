#!/bin/sh
# Builds the third-party libraries the Windows build links, for the target,
# from Debian's own sources, as static archives installed into one prefix:
#   - libpng and libjpeg (JUCE's image code; Debian's JUCE takes them from
#     the system, and there is no mingw-w64 package of either): Debian's
#     source packages libpng1.6 and libjpeg-turbo, fetched with apt-get;
#   - libsodium (the update file's signature check): Debian's source package
#     libsodium, its configure made with autoreconf as Debian's build does;
#   - GoogleTest and GoogleMock, for test suites cross-built for Windows:
#     Debian's googletest package (/usr/src/googletest).
# zlib is Debian's libz-mingw-w64-dev.
#
#   tools/windows/build-deps.sh DEPS_DIR
#
# DEPS_DIR/src holds the source packages, DEPS_DIR/build/NAME each build
# tree, DEPS_DIR/prefix the result (`make windows` passes it to the project
# as QDX_WINDOWS_DEPS). A library is built again only when its source
# version, the steps of this script that build it or the toolchain file
# changed (adding a library rebuilds none of the others):
# DEPS_DIR/prefix/.built-NAME records what it was built from.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DEPS=$(mkdir -p "$1" && cd "$1" && pwd)
PREFIX="$DEPS/prefix"
TOOLCHAIN="$ROOT/cmake/WindowsToolchain.cmake"
JOBS=${JOBS:-2}
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

# The deb-src twin of every `deb` stanza of apt's deb822 sources (same URIs,
# suites, components and key), unless apt knows a source repository already.
ensure_deb_src() {
    if apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:'; then return; fi
    sources=/etc/apt/sources.list.d/debian.sources
    [ -f "$sources" ] || { echo "build-deps: no $sources to derive a deb-src entry from" >&2; exit 1; }
    echo "build-deps: adding Debian's source repositories to apt (qdxvemo4-deb-src.sources)" >&2
    awk 'BEGIN { RS = ""; FS = "\n" }
         { deb = 0; out = ""
           for (i = 1; i <= NF; i++) {
               line = $i
               if (line ~ /^Types:/) { deb = line ~ /[[:space:]]deb([[:space:]]|$)/; line = "Types: deb-src" }
               out = out line "\n" }
           if (deb) printf "%s\n", out }' \
        "$sources" | $SUDO tee /etc/apt/sources.list.d/qdxvemo4-deb-src.sources >/dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
}

# Downloads PACKAGE's source once (.dsc, upstream and Debian tarballs) and
# prints the .dsc (and nothing else on standard output). The newest version apt knows is tried first; a mirror that
# lacks it (some do not carry the security suite's sources) gets the next.
fetch_source() {  # fetch_source PACKAGE
    mkdir -p "$DEPS/src"
    if ! ls "$DEPS/src/$1"_*.dsc >/dev/null 2>&1; then
        ensure_deb_src
        for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
            (cd "$DEPS/src" && apt-get source -q --download-only "$1=$version" >&2) && break
            echo "build-deps: $1 $version could not be fetched; trying an older one" >&2
        done
    fi
    ls "$DEPS/src/$1"_*.dsc | sort -V | tail -n1
}

# The text of this script's functions NAME...: the steps that build a library.
functions_text() {  # functions_text NAME...
    for f in "$@"; do sed -n "/^$f() {/,/^}/p" "$0"; done
}

# What a library is built from: its source version, the steps and arguments
# that build it, and the toolchain.
recipe() {  # recipe VERSION STEPS
    echo "$1 $(printf '%s\n' "$2" | cat - "$TOOLCHAIN" | sha256sum | cut -d' ' -f1)"
}

up_to_date() {  # up_to_date NAME VERSION STEPS
    [ -f "$PREFIX/.built-$1" ] || return 1
    [ "$(cat "$PREFIX/.built-$1")" = "$(recipe "$2" "$3")" ] && return 0
    migrated "$@"
}

# Before recipes were per library, a record held the hash of the whole script
# and the toolchain; the last such script built libpng, libjpeg-turbo and
# GoogleTest exactly as the steps here do. A record of that script, made with
# this very toolchain, is rewritten in today's form instead of the library
# being built again.
LEGACY_RECIPE=2424f98226a8251d8416f7a8ec056a8211b915646a5a308131fc53a3ace6e164
LEGACY_TOOLCHAIN=8a928c9c12d45ec34d72535ccda5efd0cc845a7212038d0f81b585ee92824991
migrated() {  # migrated NAME VERSION STEPS
    [ "$(cat "$PREFIX/.built-$1")" = "$2 $LEGACY_RECIPE" ] || return 1
    [ "$(sha256sum <"$TOOLCHAIN" | cut -d' ' -f1)" = "$LEGACY_TOOLCHAIN" ] || return 1
    recipe "$2" "$3" >"$PREFIX/.built-$1"
}

# Configures, builds and installs one CMake project for the target.
cmake_build() {  # cmake_build NAME SOURCE_DIR [CMAKE_ARGS...]
    name=$1 src=$2; shift 2
    rm -rf "$DEPS/build/$name"
    cmake -S "$src" -B "$DEPS/build/$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >"$DEPS/build/$name.log" 2>&1 \
        && cmake --build "$DEPS/build/$name" -j "$JOBS" >>"$DEPS/build/$name.log" 2>&1 \
        && cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1 \
        || { tail -n 40 "$DEPS/build/$name.log" >&2; echo "build-deps: $name failed (log: $DEPS/build/$name.log)" >&2; exit 1; }
}

# One Debian source package, unpacked with its Debian patches applied, built.
build_source_package() {  # build_source_package PACKAGE [CMAKE_ARGS...]
    package=$1; shift
    dsc=$(fetch_source "$package")
    version=$(basename "$dsc" .dsc)
    steps="$(functions_text build_source_package cmake_build after_install) $*"
    if up_to_date "$package" "$version" "$steps"; then echo "build-deps: $version is built"; return; fi
    echo "build-deps: building $version for Windows"
    rm -rf "$DEPS/src/$package"
    dpkg-source --no-check -x "$dsc" "$DEPS/src/$package" >/dev/null
    cmake_build "$package" "$DEPS/src/$package" "$@"
    after_install "$package"
    recipe "$version" "$steps" >"$PREFIX/.built-$package"
}

# Configures (with the target's compiler), builds and installs one autotools
# project for the target. Debian's source carries no configure: autoreconf
# makes it, as the package's own build does (dh --with autoreconf).
autotools_build() {  # autotools_build NAME SOURCE_DIR [CONFIGURE_ARGS...]
    name=$1 src=$2; shift 2
    rm -rf "$DEPS/build/$name" && mkdir -p "$DEPS/build/$name"
    (cd "$src" && autoreconf -fi) >"$DEPS/build/$name.log" 2>&1 \
        || { tail -n 20 "$DEPS/build/$name.log" >&2; echo "build-deps: autoreconf of $name failed" >&2; exit 1; }
    (cd "$DEPS/build/$name" && "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --prefix="$PREFIX" --disable-shared --enable-static "$@" && make -j "$JOBS" && make install) \
        >>"$DEPS/build/$name.log" 2>&1 \
        || { tail -n 40 "$DEPS/build/$name.log" >&2; echo "build-deps: $name failed (log: $DEPS/build/$name.log)" >&2; exit 1; }
}

# libsodium, static. Without the stack protector, which would need libssp
# at every link of the programs.
build_libsodium() {
    dsc=$(fetch_source libsodium)
    version=$(basename "$dsc" .dsc)
    steps="$(functions_text build_libsodium autotools_build after_install)"
    if up_to_date libsodium "$version" "$steps"; then echo "build-deps: $version is built"; return; fi
    echo "build-deps: building $version for Windows"
    rm -rf "$DEPS/src/libsodium"
    dpkg-source --no-check -x "$dsc" "$DEPS/src/libsodium" >/dev/null
    autotools_build libsodium "$DEPS/src/libsodium" --disable-ssp
    after_install libsodium
    recipe "$version" "$steps" >"$PREFIX/.built-libsodium"
}

# JUCE's JPEG loader defines JPEG_INTERNALS, so jpeglib.h wants jpegint.h,
# which libjpeg-turbo does not install. The package's copyright notice goes
# beside the library, since the programs that link it in must carry it.
after_install() {  # after_install PACKAGE
    if [ "$1" = libjpeg-turbo ]; then cp "$DEPS/src/libjpeg-turbo/jpegint.h" "$PREFIX/include/"; fi
    mkdir -p "$PREFIX/share/licenses"
    cp "$DEPS/src/$1/debian/copyright" "$PREFIX/share/licenses/$1.txt"
}

build_googletest() {
    version="googletest_$(dpkg-query -W -f='${Version}' googletest)"
    steps="$(functions_text build_googletest cmake_build)"
    if up_to_date googletest "$version" "$steps"; then echo "build-deps: $version is built"; return; fi
    echo "build-deps: building $version for Windows"
    cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    recipe "$version" "$steps" >"$PREFIX/.built-googletest"
}

mkdir -p "$PREFIX" "$DEPS/build"
build_source_package libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_source_package libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
build_libsodium
build_googletest
