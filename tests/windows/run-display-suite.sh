#!/bin/sh
# Runs a test suite cross-built for Windows under Wine on a display (the one
# there is, or a virtual one), for the Linux build's ctest: the suites whose
# window must be shown, which the shared prefix of run-suite.sh (Wine's null
# display) cannot show. The prefix is one of its own, with Wine's X11
# driver, copied from QDX_WINE_TEMPLATE and ended with the suite.
#
#   run-display-suite.sh SUITE.exe [ARGS...]
#
# Exit status: the suite's; 77 (ctest's skip) when Wine is not installed or
# mingw-w64 is not there to have built the suite, said on stdout.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
suite=$1
shift
if [ ! -f "$suite" ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        { echo "skipped: mingw-w64 is not installed, so $(basename "$suite") was not built"; exit 77; }
    echo "run-display-suite: $suite is not built (make windows-tests builds it)" >&2
    exit 1
fi
cd "$(dirname "$suite")" || exit 1
exec "$HERE/../support/with-display.sh" "$HERE/../support/with-wine.sh" wine "./$(basename "$suite")" "$@"
