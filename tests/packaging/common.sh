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

# The shared libraries a shipped binary may link: the ones that every
# supported x86_64 desktop (glibc 2.35 or later: Ubuntu 22.04 and later,
# Debian 12 and later, Fedora, openSUSE Tumbleweed, Arch) has under the same
# name. JUCE loads the X11 libraries itself at run time, so they are not here.
# A sanitizer build links the sanitizer, C++ and GCC runtimes shared (the
# sanitizers need them so); only a release build is held to the list below.
release_build() {  # release_build BUILD_DIR
    ! grep -q '^QDX_SANITIZE:STRING=.' "$1/CMakeCache.txt"
}

PORTABLE_LIBS="libc.so.6 libm.so.6 libz.so.1 libudev.so.1 libfreetype.so.6 libpng16.so.16"
PORTABLE_GLIBC=2.35  # Ubuntu 22.04's

# Every NEEDED entry is one of PORTABLE_LIBS or the binary's own program
# interpreter (glibc's loader, which starts it anyway), no glibc symbol
# version is newer than PORTABLE_GLIBC, and no symbol comes from the C++ or
# GCC runtime (they are linked in). Each offender is named.
check_portable() {  # check_portable BINARY
    name=$(basename "$1")
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    loader=$(readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
    [ -n "$needed" ] || { fail "$name: readelf -d lists no NEEDED library"; return; }
    versions=$(objdump -T "$1" | grep -oE '\((GLIBC|GLIBCXX|CXXABI|GCC)_[^)]*\)' | tr -d '()' | sort -uV)
    newest=$(echo "$versions" | sed -n 's/^GLIBC_//p' | sort -V | tail -n1)
    bad=""
    for lib in $needed; do
        case " $PORTABLE_LIBS ${loader##*/} " in *" $lib "*) ;; *) bad="$bad $lib" ;; esac
    done
    for v in $versions; do
        case $v in
            GLIBC_[0-9]*) [ "$(printf '%s\n' "${v#GLIBC_}" "$PORTABLE_GLIBC" | sort -V | tail -n1)" = "$PORTABLE_GLIBC" ] \
                              || bad="$bad $v" ;;
            *) bad="$bad $v" ;;
        esac
    done
    echo "$name needs:" $needed "(newest glibc symbol: ${newest:-none})"
    if [ -n "$bad" ]; then fail "$name needs what not every supported desktop has:$bad"
    else pass "$name needs only libraries of every supported desktop, glibc $PORTABLE_GLIBC or older"; fi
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
    # The updater keeps one window per user: a second start by the same
    # user hands over and quits at once, wherever its display is.
    if pgrep -u "$(id -u)" QDXVemo4Update >/dev/null 2>&1; then
        echo "note: another QDXVemo4UpdateProgram of this user is running" >&2
    fi
    return 1
}

# The updater, started by name through the folder BIN_DIR from another
# folder as a shell would, updates the simulated controller from FILE.
updates_by_name() {  # updates_by_name BIN_DIR FILE WHAT
    mkdir -p "$WORK/elsewhere"
    if (cd "$WORK/elsewhere" && PATH="$1:$PATH" update_with_sim qdxvemo4-sim \
            "$SRC/tools/demo-drive.sh" QDXVemo4UpdateProgram "$2"); then
        pass "$3"
    else
        fail "$3: the simulated controller was not updated"
    fi
}
