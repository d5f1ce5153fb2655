#!/bin/sh
# The real application, copied into a folder of its own with a valid update
# file beside it, walks through language screen, versions, transfer and
# completion on one Return press per screen, on a desktop: by default a
# display with a window manager (with-wm.sh), or the one DESKTOP makes (e.g.
# with-weston.sh, a Wayland desktop through XWayland); the simulated
# controller's flash must then hold the file's images.
#   e2e_update.sh APP SIM UPDFILE_TOOL DRIVER [DESKTOP]
set -u
APP="$1"; SIM="$2"; TOOL="$3"; DRIVER="$4"
DESKTOP="${5:-$(dirname "$0")/../support/with-wm.sh}"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$APP" "$DIR/"
"$TOOL" make --version 1.23 --date 20261212 --seed 21 "$DIR/qdxvemo4__v123.bin" || exit 1

out=$("$DESKTOP" \
      "$SIM" run --date 20240131 --version 1.05 --expect "$DIR/qdxvemo4__v123.bin" -- \
      "$DRIVER" "$DIR/QDXVemo4UpdateProgram" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit $rc"; exit 1; }
echo "$out" | grep -q "flash matches" || { echo "FAIL: flash does not match"; exit 1; }
echo "$out" | grep -qi "restarted: yes" || echo "note: restart not reported in the summary"
echo "e2e OK"
