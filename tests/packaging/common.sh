# Helpers shared by the packaging tests (sourced, POSIX sh).
# Every test works in its own temporary folder, removed on exit.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qdx-packaging.XXXXXX")
FAILURES=0
cleanup_hooks=""
at_exit() { cleanup_hooks="$1; $cleanup_hooks"; }
trap 'eval "$cleanup_hooks"; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM  # a ctest time-out still cleans up

fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok: $*"; }
check() {  # check DESCRIPTION COMMAND...
    what="$1"; shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
die() { echo "FAIL: $*" >&2; exit 1; }
finish() {
    [ "$FAILURES" -eq 0 ] || die "$FAILURES check(s) failed"
    echo "all checks passed"
}

# No RPATH/RUNPATH, every library resolved, none from the build tree.
check_runtime_libs() {  # check_runtime_libs BINARY BUILD_DIR
    if readelf -d "$1" | grep -Eq 'RPATH|RUNPATH'; then fail "$1 carries an RPATH"; return; fi
    libs=$(ldd "$1") || { fail "ldd $1"; return; }
    if echo "$libs" | grep -q 'not found'; then fail "$1 misses libraries: $libs"; return; fi
    if echo "$libs" | grep -qF "$2"; then fail "$1 loads from the build tree"; return; fi
    pass "$(basename "$1") needs only system libraries, no RPATH"
}

# Runs APP (a path or a name on PATH) through a whole update against the
# simulated controller on a virtual display with a window manager; the flash
# must end up holding FILE. Prints the simulator's summary.
update_with_sim() {  # update_with_sim SIM DRIVER APP FILE
    out="$WORK/sim-$(date +%s%N).log"
    "$SRC/tests/support/with-wm.sh" \
        "$1" run --date 20240131 --version 1.05 --expect "$4" -- "$2" "$3" >"$out" 2>&1
    status=$?
    cat "$out"
    if [ "$status" -eq 0 ] && grep -q "flash matches" "$out"; then return 0; fi
    # The updater's single-instance lock is machine-wide: a second start
    # quits at once, wherever its display is.
    if pgrep QDXVemo4Update >/dev/null 2>&1; then
        echo "note: another QDXVemo4UpdateProgram is running on this machine" >&2
    fi
    return 1
}
