#!/bin/sh
# Runs the test suites cross-built for Windows under Wine, for the Linux
# build's ctest (tests/CMakeLists.txt registers them as <suite>_wine).
#
#   run-suite.sh prepare PREFIX            makes the Wine prefix, unless made,
#                                          and starts its wineserver
#   run-suite.sh run PREFIX SUITE.exe [ARGS...]
#   run-suite.sh stop PREFIX               ends the prefix's Wine processes
#
# One prefix serves every suite: made once in the build tree (again when
# Wine's version changes), with Wine's null display driver, so that JUCE's
# hidden message window needs no X server. Making a prefix takes tens of
# seconds, copying one (about 700 MB) several, and starting Wine's server and
# services in it one to five; a suite that finds them up starts in well under
# a second. So ctest's setup fixture starts them once, to stay up 120 s
# after the last Wine program (they end by themselves if ctest is stopped),
# and its cleanup fixture ends them after the last suite, unless another
# ctest run still uses the prefix (a shared lock, PREFIX.lock, while a suite
# runs), whose own cleanup then does.
#
# Exit status: the suite's; 77 (ctest's skip) when Wine or mingw-w64 is not
# installed, said on stdout as "skipped: ...".
set -u
export WINEDEBUG=-all
. "$(dirname "$0")/../support/wine-prefix.sh"

skip() {
    echo "skipped: $1"
    exit 77
}

need_wine() {
    for tool in wine wineserver wineboot; do
        command -v "$tool" >/dev/null 2>&1 || skip "Wine is not installed (no $tool; apt-get install wine wine64)"
    done
}

# The shared prefix, made once under a lock (again for another Wine).
make_prefix() {
    wine_prefix_current "$1" && return 0
    (
        flock -x 9 || exit 1
        wine_prefix_current "$1" && exit 0
        rm -rf "$1" && mkdir -p "$1" && wine_make_prefix "$1" without-display
    ) 9>"$1.lock"
}

# Wine's services start with the first program and keep its standard
# streams: started here, they hold no suite's output pipe open for ctest.
prepare() {
    make_prefix "$1" || { echo "run-suite: no Wine prefix could be made in $1" >&2; exit 1; }
    export WINEPREFIX="$1"
    wineserver -p120 </dev/null >/dev/null 2>&1 # fails harmlessly when one is up
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

# A suite that is missing is skipped only when it could not have been built.
need_suite() {
    [ -f "$1" ] && return 0
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        skip "mingw-w64 is not installed, so $(basename "$1") was not built (apt-get install mingw-w64)"
    echo "run-suite: $1 is not built (make windows-tests builds it)" >&2
    exit 1
}

# The suite writes into a file that is shown as it grows, so that a Wine
# service it happens to start holds that file rather than ctest's pipe.
run() {
    prefix=$1 suite=$2
    shift 2
    need_suite "$suite"
    [ -f "$prefix/.qdx-wine-version" ] || { echo "run-suite: no Wine prefix in $prefix (ctest's wine_prefix makes it)" >&2; exit 1; }
    cd "$(dirname "$suite")" || exit 1
    log=$(mktemp) || exit 1
    trap 'rm -f "$log"' EXIT
    WINEPREFIX=$prefix flock -s "$prefix.lock" wine "./$(basename "$suite")" "$@" </dev/null >"$log" 2>&1 &
    pid=$!
    tail -s 0.1 -n +1 -f --pid=$pid "$log"
    wait $pid
}

stop() {
    flock -n -E 75 -x "$1.lock" env WINEPREFIX="$1" sh -c 'wineserver -k; wineserver -w; exit 0' >/dev/null 2>&1
    [ $? -eq 75 ] && echo "another ctest run still uses $1; its cleanup ends the server"
    return 0
}

[ $# -ge 2 ] || { echo "usage: run-suite.sh prepare|run|stop PREFIX [SUITE.exe ARGS...]" >&2; exit 2; }
need_wine
mode=$1
shift
case "$mode" in
    prepare) prepare "$1" ;;
    run) [ $# -ge 2 ] || exit 2; run "$@" ;;
    stop) stop "$1" ;;
    *) echo "run-suite: unknown mode $mode" >&2; exit 2 ;;
esac
