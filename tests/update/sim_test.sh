#!/bin/sh
# qdxvemo4-update inside qdxvemo4-sim run: the simulated controller is
# updated, restarts and is verified; the flash then holds the file. Also
# --version, the project's version.
set -u
SIM="$1"
UPDATE="$2"
UPDFILE="$3"
VERSION="$4"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ "$("$UPDATE" --version)" = "qdxvemo4-update $VERSION" ] || fail "--version: $("$UPDATE" --version)"

"$UPDFILE" make --version 1.23 --date 20261212 --seed 4 "$DIR/qdxvemo4__v123.bin" >/dev/null || fail "make"
out=$("$SIM" run --date 20250101 --version 1.00 --expect "$DIR/qdxvemo4__v123.bin" -- \
      "$UPDATE" --yes --file "$DIR/qdxvemo4__v123.bin"); rc=$?
[ $rc -eq 0 ] || fail "exit $rc: $out"
echo "$out" | grep -qx "1-2: verified: firmware 1.23 (2026-12-12)" || fail "not verified: $out"
echo "$out" | grep -qx "flash matches" || fail "flash: $out"
echo "$out" | grep -q "restarted: yes" || fail "no restart: $out"

out=$("$SIM" run --unplugged -- "$UPDATE" --yes --json --file "$DIR/qdxvemo4__v123.bin"); rc=$?
[ $rc -eq 33 ] || fail "no controller: exit $rc: $out"
echo "$out" | grep -q '"error_id": "0x0E21"' || fail "no controller: $out"

# Started with standard output or standard error closed (a launcher or a
# script that closed it): what the command prints must not land in a
# descriptor it opens later. It updates, verifies and ends. One at a time:
# with both closed, umockdev's preload library connects its own socket when
# the command opens /dev/null for the first, and the socket takes the second
# number, which no real system does.
for closed in '>&-' '2>&-'; do
    out=$(timeout 60 "$SIM" run --date 20250101 --version 1.00 --expect "$DIR/qdxvemo4__v123.bin" -- \
          sh -c '"$0" --yes --file "$1" '"$closed"'; echo "exit $?"' "$UPDATE" "$DIR/qdxvemo4__v123.bin"); rc=$?
    [ $rc -eq 0 ] || fail "with $closed: exit $rc: $out"
    echo "$out" | grep -qx "exit 0" || fail "with $closed, the command: $out"
    echo "$out" | grep -qx "flash matches" || fail "with $closed, flash: $out"
done

# An ordinary user. Without the udev rule (the simulator's default) the
# node refuses it: listed with the reason, the update fails with 0x0E22 and
# writes nothing. With the rule's access (--user-access) it updates, and the
# controller that comes back from its restart under another node is opened
# at once and verified.
chmod 755 "$DIR"; chmod 644 "$DIR/qdxvemo4__v123.bin"
AS_USER="setpriv --reuid=65534 --regid=65534 --clear-groups --"
out=$("$SIM" run --date 20250101 --version 1.00 -- sh -c \
      "$AS_USER \"\$0\" --list; $AS_USER \"\$0\" --yes --file \"\$1\"; echo \"exit \$?\"" \
      "$UPDATE" "$DIR/qdxvemo4__v123.bin" 2>&1)
echo "$out" | grep -qx "1-2  no access: permission denied" || fail "as a user without the rule, --list: $out"
echo "$out" | grep -qx "exit 34" || fail "as a user without the rule, the update: $out"
echo "$out" | grep -q "permission denied (.*groupadd --system GROUP.*install-udev-rule.sh --group GROUP" \
    || fail "as a user without the rule, no word on the rule's group form: $out"
echo "$out" | grep -q "requests: 0 " || fail "as a user without the rule, requests were sent: $out"
out=$("$SIM" run --user-access --date 20250101 --version 1.00 --expect "$DIR/qdxvemo4__v123.bin" -- \
      $AS_USER "$UPDATE" --yes --file "$DIR/qdxvemo4__v123.bin" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "as a user with the rule's access: exit $rc: $out"
echo "$out" | grep -qx "1-2: verified: firmware 1.23 (2026-12-12)" || fail "as a user with access, not verified: $out"
echo "$out" | grep -qx "flash matches" || fail "as a user with access, flash: $out"
echo "$out" | grep -q "cannot open" && fail "as a user with access, a node was refused: $out"
echo "all passed"
