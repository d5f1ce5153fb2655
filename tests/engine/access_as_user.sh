#!/bin/sh
# The controller's node refused by the operating system, not by a stand-in:
# on the faked kernel an ordinary user cannot open the node (mode 600, owned
# by root), as on a desktop without the udev rule. The main button must then
# report 0x0E22 and start nothing; root, who may open it, starts the update.
#   access_as_user.sh PROBE SIM UPDFILE_TOOL
set -u
PROBE="$1"; SIM="$2"; TOOL="$3"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
chmod 755 "$DIR"
"$TOOL" make --version 1.23 --date 20261212 --seed 21 "$DIR/qdxvemo4__v123.bin" >/dev/null || exit 1
chmod 644 "$DIR/qdxvemo4__v123.bin"

fail() { echo "FAIL: $*"; exit 1; }

# The simulator opens its testbed (and the socket of the preload library in
# it) to every user, while the node keeps the owner and mode the kernel gave it.
as_user=$("$SIM" run -- setpriv --reuid=65534 --regid=65534 --clear-groups -- "$PROBE" "$DIR" 2>&1)
echo "as an ordinary user: $as_user"
echo "$as_user" | grep -q "^status 0xE22 thread no$" || fail "an ordinary user did not get 0x0E22"
echo "$as_user" | grep -q "cannot open the controller's node /dev/hidraw[0-9]*: permission denied" \
    || fail "no standard-error line naming the node and the reason"

as_root=$("$SIM" run -- "$PROBE" "$DIR" 2>&1)
echo "as root: $as_root"
echo "$as_root" | grep -q "^status 0x0 thread yes$" || fail "root did not start the update"
echo "access OK"
