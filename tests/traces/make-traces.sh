#!/bin/sh
# Records the traces of this folder from the simulator: qdxvemo4-update
# --record inside qdxvemo4-sim run, against the update file that
# `qdxvemo4-updfile make --version 1.23 --date 20261212 --seed 7` makes. Each
# header says so (origin). Run it again only when the protocol or the format
# changes; the tests replay what it wrote.
#   tests/traces/make-traces.sh BUILD_DIR
set -eu
BUILD=${1:-build}
SIM=$BUILD/tools/sim/qdxvemo4-sim
UPDATE=$BUILD/tools/update/qdxvemo4-update
UPDFILE=$BUILD/tools/qdxvemo4-updfile
HERE=$(dirname "$0")
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
FILE=$DIR/qdxvemo4__v123.bin
"$UPDFILE" make --version 1.23 --date 20261212 --seed 7 "$FILE" >/dev/null

# record NAME WHAT SIM-OPTIONS...: one trace, its origin line put in its header.
record() {
    name=$1; what=$2; shift 2
    XDG_STATE_HOME=$DIR/state "$SIM" run "$@" -- "$UPDATE" --yes --file "$FILE" --record "$DIR/$name" >/dev/null 2>&1 || true
    zcat "$DIR/$name" | awk -v origin="# origin qdxvemo4-sim: $what; update file: qdxvemo4-updfile make --version 1.23 --date 20261212 --seed 7" \
        'done == 0 && substr($0, 1, 2) != "# " { print origin; done = 1 } { print }' | gzip -9 -n >"$HERE/$name"
    echo "$name: $(zcat "$HERE/$name" | grep -c ' out ') requests, $(wc -c <"$HERE/$name") bytes"
}

record full-update.trace.gz "a whole update, flash dated 2025-01-01" --date 20250101 --version 1.00
record same-date.trace.gz "the flash already holds the file's date stamp" --date 20261212 --version 1.00
record unplugged.trace.gz "unplugged at the 500th data piece" --date 20250101 --version 1.00 --fault data#500:leave-before
record refused-mode.trace.gz "the mode query refused (reason 1)" --date 20250101 --version 1.00 --fault mode:refuse=1
record slow-restart.trace.gz "a restart that took 3 s" --date 20261212 --version 1.00 --restart-delay 3000
