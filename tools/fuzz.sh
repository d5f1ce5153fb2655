#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan
# (build-fuzz) and runs each for SECONDS seconds (default 60), printing its
# executions, coverage (libFuzzer's cov and ft) and findings. The corpora
# grow in build-fuzz/corpus; findings land in build-fuzz/findings.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]    targets: updfile engine signature trace
# Environment: JOBS (default: number of cores).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-updfile engine signature trace}
JOBS=${JOBS:-$(nproc)}
BUILD=build-fuzz

. "$ROOT/tools/instrumented-build.sh"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== configure and build in $BUILD"
built_from=$(date +%s)
instrumented_configure "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQDX_SANITIZE=address -DQDX_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_updfile fuzz_engine fuzz_engine_seeds fuzz_signature fuzz_trace qdxvemo4-updfile
echo "== built in $(( $(date +%s) - built_from )) s"

# Seeds: the small files kept in fuzz/corpus, whole update files made here
# (valid ones, and ones broken in the version text, the date stamp, the CRC
# and the size), and the engine's fault plans written from text.
seed_updfile() {
    dir=$BUILD/corpus/updfile
    mkdir -p "$dir"
    cp fuzz/corpus/updfile/* "$dir"/
    tool=$BUILD/tools/qdxvemo4-updfile
    "$tool" make --version 1.23 --date 20261212 --seed 1 "$dir/valid-1.bin" >/dev/null
    "$tool" make --version 0.00 --date 20501231 --seed 2 "$dir/valid-2.bin" >/dev/null
    patch_at "$dir/valid-1.bin" "$dir/bad-version.bin" $((0x1D0001)) ','
    patch_at "$dir/valid-1.bin" "$dir/bad-date.bin" $((0x1DFFFE)) 'x'
    patch_at "$dir/valid-1.bin" "$dir/bad-crc.bin" $((0x1FFFFF)) 'z'
    head -c $((0x1FFFFF)) "$dir/valid-1.bin" >"$dir/short.bin"
}

# patch_at IN OUT OFFSET CHAR: a copy of IN with one byte replaced.
patch_at() {
    cp "$1" "$2"
    printf '%s' "$4" | dd of="$2" bs=1 seek="$3" conv=notrunc status=none
}

# minisign's own files: two public keys, one file and both, and a file's
# prehashed and legacy signatures.
seed_signature() {
    dir=$BUILD/corpus/signature
    keys=$BUILD/signature-keys
    mkdir -p "$dir" "$keys"
    minisign -G -f -W -p "$keys/a.pub" -s "$keys/a.key" >/dev/null
    minisign -G -f -W -p "$keys/b.pub" -s "$keys/b.key" >/dev/null
    cp "$keys/a.pub" "$dir/key-a"
    cat "$keys/a.pub" "$keys/b.pub" >"$dir/keys-ab"
    printf 'firmware' >"$keys/qdxvemo4__v120.bin"
    minisign -S -s "$keys/a.key" -m "$keys/qdxvemo4__v120.bin" -x "$dir/prehashed" >/dev/null
    minisign -S -l -s "$keys/a.key" -m "$keys/qdxvemo4__v120.bin" -x "$dir/legacy" >/dev/null
}

seed_engine() {
    mkdir -p "$BUILD/corpus/engine"
    "$BUILD/fuzz/fuzz_engine_seeds" fuzz/corpus/engine.rows "$BUILD/corpus/engine"
}

# The trace reader's: small traces kept in fuzz/corpus/trace, as text and gzip.
seed_trace() {
    mkdir -p "$BUILD/corpus/trace"
    cp fuzz/corpus/trace/* "$BUILD/corpus/trace"/
}

# run_target NAME EXTRA-OPTIONS...: prints the final figures; non-zero on a finding.
run_target() {
    name=$1; shift
    findings=$BUILD/findings/$name
    log=$BUILD/logs/$name.log
    mkdir -p "$findings" "$BUILD/logs"
    echo "== fuzz_$name for $SECONDS_EACH s (log: $log)"
    preload=""
    # The engine's faked kernel: umockdev's preload library (the target would
    # start itself again with it otherwise).
    [ "$name" = engine ] && preload="LD_PRELOAD=libumockdev-preload.so.0"
    status=0
    env $preload "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -artifact_prefix="$findings/" "$@" "$BUILD/corpus/$name" >"$log" 2>&1 || status=$?
    grep -aE '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | sed 's/^/   /' || true
    grep -aE '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | sed 's/^/   /' || true
    echo "   corpus: $(ls "$BUILD/corpus/$name" | wc -l) inputs; findings: $(ls "$findings" | wc -l)"
    if [ $status -ne 0 ]; then
        echo "   FINDING (exit status $status):"
        grep -aE 'ERROR|runtime error|fuzz_[a-z]*:|Test unit written' "$log" | head -10 | sed 's/^/   /'
    fi
    return $status
}

failed=""
for target in $TARGETS; do
    start=$(date +%s)
    case $target in
        updfile) seed_updfile
                 run_target updfile -max_len=$((0x200000 + 8)) -timeout=30 || failed="$failed updfile" ;;
        signature) seed_signature
                 run_target signature -max_len=4096 -timeout=30 || failed="$failed signature" ;;
        engine)  seed_engine
                 run_target engine -max_len=64 -len_control=0 -timeout=60 -detect_leaks=0 || failed="$failed engine" ;;
        trace)   seed_trace
                 run_target trace -max_len=65536 -timeout=30 || failed="$failed trace" ;;
        *) echo "fuzz.sh: unknown target '$target'" >&2; exit 2 ;;
    esac
    echo "== fuzz_$target: $(( $(date +%s) - start )) s in all"
done
if [ -n "$failed" ]; then
    echo "fuzz.sh: findings in:$failed (see $BUILD/findings)" >&2
    exit 1
fi
echo "fuzz.sh: no findings"
