#!/bin/sh
# Runs a command with a display: the one there is, or a fresh virtual one.
if [ -n "${DISPLAY:-}" ] && [ -z "${QDX_FORCE_XVFB:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
