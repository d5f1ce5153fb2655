#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, only
# those that are missing. Runs apt-get non-interactively, through sudo when
# not root. The list of packages and what each is for is in docs/developing.md.
set -eu

PACKAGES="
build-essential cmake pkg-config
juce-modules-source libfreetype-dev libx11-dev libxext-dev libxinerama-dev
libxrandr-dev libxcursor-dev libpng-dev libjpeg-dev
libudev-dev
googletest libgtest-dev libbenchmark-dev
umockdev libumockdev-dev
xvfb xauth xdotool x11-utils imagemagick
"
# Rooms append their own needs to this file (one package per line, # comments).
EXTRA_FILE="$(dirname "$0")/packages.txt"
if [ -f "$EXTRA_FILE" ]; then
    PACKAGES="$PACKAGES $(sed -e 's/#.*//' "$EXTRA_FILE")"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing </dev/null
