# Sourced by sanitize.sh and fuzz.sh, after they set ROOT: how every
# instrumented build (sanitizers, fuzzing) is configured.

# instrumented_configure BUILD_DIR [CMAKE_ARG...]: the tree in ROOT, with
# ccache when installed (its hits count also when the tree is cloned
# elsewhere), at -O1 -g1: the sanitizers' and libFuzzer's own advice, and
# line tables are all a report's stack needs; JUCE's largest module then
# compiles in about three quarters of the time of -O2 -g.
instrumented_configure() {
    instrumented_dir=$1; shift
    if command -v ccache >/dev/null 2>&1; then
        set -- -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
        export CCACHE_BASEDIR="$ROOT"
    fi
    cmake -S "$ROOT" -B "$instrumented_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "$@"
}
