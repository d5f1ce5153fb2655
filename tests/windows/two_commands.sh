#!/bin/sh
# Two qdxvemo4-update.exe in one Wine prefix, as a user with two consoles:
# the second starts once the first has begun its transfer.
#   two_commands.sh UPDATE.EXE FILE OUTDIR
# Prints "second exit N", then "first exit M".
set -u
EXE="$1"; FILE="$2"; OUT="$3"
wine "$EXE" --yes --json --file "$FILE" >"$OUT/first.out" 2>"$OUT/first.err" &
first=$!
until grep -q '"progress"' "$OUT/first.out" 2>/dev/null; do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1 # polling a file for the first progress line
done
wine "$EXE" --yes --json --file "$FILE" >"$OUT/second.out" 2>"$OUT/second.err"
echo "second exit $?"
wait "$first"
echo "first exit $?"
