#!/bin/sh
# Run by windows_imports.sh on a display, in a Wine prefix of its own: the
# window program starts, and a second start hands over to it and quits
# (JUCE's single-instance handling on Windows), leaving one window.
#   windows_second_start.sh EXE
set -u
EXE="$1"
TITLE="Updater Program" # the window's title in English (LC_ALL=C below)

LC_ALL=C wine "$EXE" >/dev/null 2>&1 &
first=$!
trap 'kill $first 2>/dev/null; wineserver -k 2>/dev/null' EXIT

windows() { xdotool search --name "$TITLE" 2>/dev/null | wc -l; }
polls=0
while [ "$(windows)" -eq 0 ]; do
    polls=$((polls + 1))
    [ $polls -le 300 ] || { echo "the first start showed no window within a minute"; exit 1; }
    sleep 0.2
done

LC_ALL=C timeout 60 wine "$EXE" >/dev/null 2>&1
second=$?
[ $second -eq 0 ] || { echo "the second start ended with status $second (124: it kept running)"; exit 1; }
kill -0 $first 2>/dev/null || { echo "the first instance has gone"; exit 1; }
[ "$(windows)" -eq 1 ] || { echo "$(windows) windows, not one"; exit 1; }
echo "the second start handed over and quit, the first runs on with its one window"
