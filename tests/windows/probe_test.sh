#!/bin/sh
# hid_probe.exe under Wine finds the simulated controller through Wine's HID
# stack (SetupAPI, hid.dll, winebus.sys on the faked kernel), asks its mode,
# times round trips, and finds it again after the restart that ends an
# update. Prints the figures: the prefix, Wine's start, the whole run and
# the report round trip.
#   probe_test.sh SIM WITH_WINE PROBE_EXE VENDOR_ID PRODUCT_ID [TRIPS]
set -u
SIM="$1"
WITH_WINE="$2"
PROBE="$3"
VENDOR=$(printf '%04X' "$(($4))")
PRODUCT=$(printf '%04X' "$(($5))")
TRIPS="${6:-2000}"
fail() { echo "FAIL: $*"; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The output as lines: without the carriage returns of a Windows program's
# text output, and not through dash's echo, which takes backslashes for escapes.
show() { printf '%s\n' "$out" | tr -d '\r'; }

mode_answer="answer 65 bytes: 00 F0 80$(i=0; while [ $i -lt 62 ]; do printf ' 00'; i=$((i + 1)); done)"
started=$(now_ms)
# The controller stays away a second at its restart, long enough for the
# probe to see it gone before it comes back.
out=$(QDX_WINE_VERBOSE=1 "$SIM" run --restart-delay 1000 -- \
    "$WITH_WINE" wine "$PROBE" --trips "$TRIPS" --restart 2>&1)
rc=$?
show
[ $rc -eq 77 ] && exit 77
echo "probe run under the simulator and Wine: $(($(now_ms) - started)) ms in all"
[ $rc -eq 0 ] || fail "exit status $rc"

show | grep -qi "^controller at \\\\\\\\?\\\\hid#vid_${VENDOR}&pid_${PRODUCT}" || fail "not found through SetupAPI"
[ "$(show | grep -c "^attributes vendor $VENDOR product $PRODUCT ")" -eq 2 ] || fail "attributes"
[ "$(show | grep -cx "$mode_answer")" -eq 2 ] || fail "the mode answer, before and after the restart"
show | grep -q "^trips $TRIPS: mean " || fail "round trips"
show | grep -qx "left" || fail "the controller was not seen leaving"
show | grep -q "requests: $((TRIPS + 3)) (mode $((TRIPS + 2)), version 0, end 1," || fail "the controller's count of requests"
show | grep -q "restarted: yes" || fail "no restart"
echo "ok"
