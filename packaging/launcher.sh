#!/bin/sh
# Starts the installed updater, which lives in <prefix>/lib/qdxvemo4/ beside
# the update file it looks for.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/qdxvemo4/QDXVemo4UpdateProgram" "$@"
