#!/bin/sh
# Builds the whole program and its tests twice, JUCE included:
# once with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan), once
# with ThreadSanitizer (build-tsan), and runs the whole test suite in each.
# Any sanitizer report fails the run, also one from a child process whose
# test would otherwise pass: the full test output is searched for reports.
#
#   tools/sanitize.sh [address|thread]...   (default: both)
# Environment: JOBS (default: number of cores), also the tests at a time.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
KINDS=${*:-address thread}

# Reports end the process with an error; UBSan is already built not to recover.
# verify_asan_link_order=0: umockdev's preload library comes first in the
# processes of the device tests.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$ROOT/build-tsan/tsan.supp"

. "$ROOT/tools/instrumented-build.sh"

REPORT_PATTERN='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|ThreadSanitizer: reported|SUMMARY: UndefinedBehaviorSanitizer'

# The system libraries under the tests are not built with ThreadSanitizer.
# GLib and GIO run umockdev's worker thread and synchronise through raw
# futexes it cannot see, so it reports races inside them that are none; only
# reports with a frame there are let pass. libudev keeps a buffer of its own
# that it fills with getrandom() from whichever thread uses it: the test's
# virtual bus (through umockdev) and our device link both do, each with its
# own udev context; the interceptor's write is the only access ThreadSanitizer
# sees, so accesses made by interceptors called from libudev are ignored.
# umockdev's preload library is not excused: our accesses to the faked /dev
# node pass through it, and races among our threads there must still show.
# ThreadSanitizer (GCC 12's) learns of no descriptor that opendir opens, yet
# takes closedir for a write to that descriptor number: when another thread
# used the same number for a file of its own before (the simulator's threads
# do, while a test lists a folder), it reports the reuse as a race.
write_tsan_suppressions() {
    mkdir -p build-tsan
    cat >build-tsan/tsan.supp <<'SUPP'
race:libglib-2.0.so.0
race:libgio-2.0.so.0
called_from_lib:libudev.so.1
race:closedir
SUPP
}

# Under ThreadSanitizer also the command's cases that differ from the others
# only in what it prints or where it looks (the lines on a narrow terminal,
# the one-line bar, --plain, the JSON lines, the listing of twenty, the file
# beside the program, the workers started by bare name) and the table of
# error IDs: their threads are those of the cases that run, which
# AddressSanitizer and the plain build run in full.
left_out_also() {
    [ "$1" = thread ] || return 0
    printf '%s' '|^UpdateToolTest[.](ProgressLinesFitANarrowTerminal|TerminalAsksAndDrawsOneLineBar|PlainWritesLinesOnlyOnePerTenth|JsonLinesTellFoundProgressAndResult|BenchOfTwentyIsListedInPortOrderAndChosenByLocation|UpdateFileBesideTheExecutableOrNamed|AllAndWatchTypedByNameInAnotherFolder|FailuresEndWithTheirErrorIds)$'
}

run_kind() {
    kind=$1
    case $kind in
        address) dir=build-asan ;;
        thread) dir=build-tsan ;;
        *) echo "sanitize.sh: unknown sanitizer '$kind'" >&2; return 2 ;;
    esac
    [ "$kind" = thread ] && write_tsan_suppressions
    echo "== $kind: configure and build in $dir"
    LEFT_OUT='^UpdateExeTest[.]|_wine$|^packaging_|^app_scaled_desktop$|^app_update_on_xwayland$|^traces_replay$|^update_tool_sim$|^update_tool_display_gone$|^app_as_ordinary_user$|^SlowSendTest[.](SenderCancelledMidWriteLeavesTheLinkClosable|QuitDuringASendLongerThanTheStopTimeWaitsForIt)$'
    # JUCE loads libX11 with dlopen and unloads it at exit; what libX11 still
    # holds then looks leaked to LeakSanitizer, because the pointers to it
    # lived in the unloaded library. Linked in, it stays and they stay reachable.
    keep_x11=""
    [ "$kind" = address ] && keep_x11="-Wl,--no-as-needed,-lX11,--as-needed"
    # The benchmarks never run here: not built.
    instrumented_configure "$dir" -DQDX_SANITIZE="$kind" -DCMAKE_EXE_LINKER_FLAGS="$keep_x11" \
        -DQDX_BUILD_BENCH=OFF >/dev/null || return 1
    built_from=$(date +%s)
    cmake --build "$dir" -j "$JOBS" || return 1
    echo "== $kind: built in $(( $(date +%s) - built_from )) s"
    echo "== $kind: tests"
    status=0
    # The window tests need a display: the one there is, or a virtual one.
    # Left out, as make test runs them: the Windows programs under Wine (the
    # Windows build's, which no sanitizer instruments) and the packaging
    # tests, which judge what a release ships (layout, control fields,
    # lintian); no sanitizer build is ever packaged, and the programs they
    # start run in the window and command tests too. And the whole update on
    # other desktops (scaled, Wayland): the same program's code as
    # app_end_to_end_update, which runs here; only the desktop around differs.
    # And the command replaying every shipped trace (traces_replay): the same
    # recording and replay run in-process here, in engine_replay_tests. And
    # three end-to-end runs whose code the others already take through here:
    # the simulator command around the update command (update_tool_sim; the
    # command's own cases run here), the command without a display
    # (update_tool_display_gone) and the window as an ordinary user
    # (app_as_ordinary_user: app_end_to_end_update's program, another uid).
    # And the sender cancelled in the middle of its write (pthread_cancel): the
    # sanitizers' runtimes do not follow its forced unwinding (AddressSanitizer
    # takes its own sigaltstack call on the way for a stack overflow); the
    # plain build runs it. And the stop that outwaits a 13 s send: its
    # threads and memory are those of the 6 s case, which runs here.
    (cd "$dir" && "$ROOT/tests/support/with-display.sh" \
        ctest --output-on-failure -j "$JOBS" -LE wine -E "$LEFT_OUT$(left_out_also "$kind")") || status=$?
    reports=$(grep -cE "$REPORT_PATTERN" "$dir/Testing/Temporary/LastTest.log" || true)
    echo "== $kind: ctest exit status $status, sanitizer report lines in the test output: $reports"
    if [ "$reports" -ne 0 ]; then
        grep -nE "$REPORT_PATTERN" "$dir/Testing/Temporary/LastTest.log" | head -20
        status=1
    fi
    return $status
}

failed=""
for kind in $KINDS; do
    start=$(date +%s)
    run_kind "$kind" || failed="$failed $kind"
    echo "== $kind: $(( $(date +%s) - start )) s"
done
if [ -n "$failed" ]; then
    echo "sanitize.sh: failed:$failed" >&2
    exit 1
fi
echo "sanitize.sh: no sanitizer reports, all tests passed"
