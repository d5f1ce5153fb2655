#!/bin/sh
# A configure for a system that is neither Linux nor Windows (FreeBSD, named
# to CMake as the system built for) stops in cmake/Platform.cmake, with the
# message that says where a port begins, before JUCE, libsodium or libudev is
# looked for, instead of compiling the Linux folders for it. Configured only,
# never built, with this machine's libraries standing in for that system's
# (their folder named, as CMake knows it only for Linux). (macOS cannot be
# tried so: JUCE looks for its frameworks as soon as it is found, which is
# why the stop comes before it.)
#   another_system_configure.sh SOURCE_DIR LIBRARY_ARCHITECTURE
set -u
SRC="$1"
ARCH="$2"
WORK=$(mktemp -d) || exit 1
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; cat "$WORK/configure.log"; exit 1; }

# The trace names every command the configure ran, in order, with the file
# and line it came from.
cmake -S "$SRC" -B "$WORK/build" -DCMAKE_SYSTEM_NAME=FreeBSD -DCMAKE_LIBRARY_ARCHITECTURE="$ARCH" \
    --trace-redirect="$WORK/trace.log" >"$WORK/configure.log" 2>&1 \
    && fail "the configure for FreeBSD went through"
# CMake folds the message's lines: joined again before it is read.
message=$(tr -d '\n' <"$WORK/configure.log" | tr -s ' ')
for words in "CMake Error at cmake/Platform.cmake" \
             "The rooms have a folder for Linux (linux/) and one for Windows (windows/), none for FreeBSD" \
             "docs/architecture.md#another-platform"; do
    case $message in *"$words"*) ;; *) fail "the message lacks: $words" ;; esac
done
# What ran before the message: no library of the programs was looked for.
sed '/message(FATAL_ERROR/q' "$WORK/trace.log" >"$WORK/before.log"
grep -q 'message(FATAL_ERROR' "$WORK/before.log" || fail "the trace holds no message"
for lookup in 'find_package(JUCE' 'sodium' 'libudev'; do
    grep -qi -- "$lookup" "$WORK/before.log" && fail "looked for before the message: $lookup"
done
grep -q "libudev" "$WORK/configure.log" && fail "libudev was looked for"
echo "ok: a configure for FreeBSD stops in cmake/Platform.cmake, before JUCE or libsodium is looked for, and names docs/architecture.md#another-platform"
