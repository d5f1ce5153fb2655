#!/bin/sh
# A configure for a system that is neither Linux nor Windows (FreeBSD, named
# to CMake as the system built for) stops in the first room with platform
# code, with the message that says where a port begins, instead of compiling
# the Linux folders for it. Configured only, never built, with this machine's
# libraries standing in for that system's (their folder named, as CMake
# knows it only for Linux). (macOS cannot be tried so: JUCE looks for its
# frameworks as soon as it is found.)
#   another_system_configure.sh SOURCE_DIR LIBRARY_ARCHITECTURE
set -u
SRC="$1"
ARCH="$2"
WORK=$(mktemp -d) || exit 1
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; cat "$WORK/configure.log"; exit 1; }

cmake -S "$SRC" -B "$WORK/build" -DCMAKE_SYSTEM_NAME=FreeBSD -DCMAKE_LIBRARY_ARCHITECTURE="$ARCH" >"$WORK/configure.log" 2>&1 \
    && fail "the configure for FreeBSD went through"
# CMake folds the message's lines: joined again before it is read.
message=$(tr -d '\n' <"$WORK/configure.log" | tr -s ' ')
# Whichever room with platform folders the configure reaches first stops it.
for words in "/CMakeLists.txt" "/ has a folder for Linux (linux/) and one for Windows (windows/), none for FreeBSD" \
             "docs/architecture.md#another-platform"; do
    case $message in *"$words"*) ;; *) fail "the message lacks: $words" ;; esac
done
grep -q "libudev" "$WORK/configure.log" && fail "libudev was looked for"
echo "ok: a configure for FreeBSD stops at the first platform room and names docs/architecture.md#another-platform"
