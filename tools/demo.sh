#!/bin/sh
# Builds a sample update file beside the application and starts it.
set -eu
BUILD="${1:-build}"
APP_DIR="$BUILD/app"
"$BUILD/tools/qdxvemo4-updfile" make --version 1.23 --date 20261212 --seed 7 "$APP_DIR/qdxvemo4__v123.bin"
echo "Sample update file: $APP_DIR/qdxvemo4__v123.bin"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting under Xvfb for 5 seconds."
    exec xvfb-run -a timeout 5 "$APP_DIR/QDXVemo4UpdateProgram" || true
fi
exec "$APP_DIR/QDXVemo4UpdateProgram"
