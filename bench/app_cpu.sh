#!/bin/sh
# Processor time of the real application: while it waits for the user on the
# version screen (the update thread asks for a redraw every millisecond
# there), and while it transfers; and the time from start to the first
# painted window. Runs on a virtual display with a window manager and a
# simulated controller.
#   app_cpu.sh BUILD_DIR [IDLE_SECONDS]
set -eu
BUILD="$(cd "$1" && pwd)"; IDLE="${2:-10}"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
DIR=$(mktemp -d); trap 'rm -rf "$DIR"' EXIT
cp "$BUILD/app/QDXVemo4UpdateProgram" "$DIR/"
"$BUILD/tools/qdxvemo4-updfile" make --version 1.23 --date 20261212 "$DIR/qdxvemo4__v123.bin"

cat > "$DIR/measure.sh" <<'INNER'
#!/bin/sh
set -u
APP="$1"; IDLE="$2"; HZ=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }
pixel() { import -window "$wid" -crop 1x1+25+84 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1; }

# Polls CONDITION (a shell test) for up to 60 s.
within() { end=$(( $(now_ms) + 60000 )); until eval "$1"; do [ "$(now_ms)" -lt "$end" ] || { echo "timed out: $1" >&2; kill $pid 2>/dev/null; exit 1; }; done; }

t0=$(now_ms)
"$APP" & pid=$!
wid=""
within '[ -n "$(wid=$(xdotool search --onlyvisible --class QDXVemo4UpdateProgram 2>/dev/null | head -n1); echo $wid)" ]'
wid=$(xdotool search --onlyvisible --class QDXVemo4UpdateProgram | head -n1)
within '[ "$(pixel)" = "#FFFFFF" ]'   # the language box is painted
first_paint=$(( $(now_ms) - t0 ))

# One Return into the window, which the window manager has made the active
# one, then the screen must change.
within '[ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]'
press_return_then() {
    xdotool key --clearmodifiers Return
    within "$1"
}
press_return_then '[ "$(pixel)" = "#EAEAEA" ]'   # version screen: waiting for the user
sleep 1
a=$(ticks $pid); ta=$(now_ms); sleep "$IDLE"; b=$(ticks $pid); tb=$(now_ms)
idle=$(echo "$a $b $ta $tb $HZ" | awk '{ printf "%.4f", ($2 - $1) / $5 / (($4 - $3) / 1000) }')

a=$(ticks $pid); ta=$(now_ms)
press_return_then '[ "$(pixel)" != "#EAEAEA" ]'   # transfer
within '[ "$(pixel)" = "#EAEAEA" ]'    # complete
b=$(ticks $pid); tb=$(now_ms)
transfer=$(echo "$a $b $ta $tb $HZ" | awk '{ printf "%.4f", ($2 - $1) / $5 / (($4 - $3) / 1000) }')
kill $pid; wait $pid 2>/dev/null
echo "waiting at the version screen: $idle s of CPU per s over ${IDLE} s"
echo "transferring:                  $transfer s of CPU per s over $(( tb - ta )) ms"
echo "start to first painted window: $first_paint ms"
echo "idle_cpu=$idle transfer_cpu=$transfer first_paint_ms=$first_paint"
INNER
chmod +x "$DIR/measure.sh"
"$SRC/tests/support/with-wm.sh" "$BUILD/tools/sim/qdxvemo4-sim" run --date 20240131 --version 1.05 --busy 1 -- \
    "$DIR/measure.sh" "$DIR/QDXVemo4UpdateProgram" "$IDLE" 2>/dev/null | grep -v "^qdxvemo4-sim"
