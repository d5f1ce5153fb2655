# Sourced by the scripts that run Windows programs under Wine
# (with-wine.sh, tests/windows/run-suite.sh): how a Wine prefix for our tests
# is made and how its Wine processes end, written once.

WINE_VERSION=$(wine --version 2>/dev/null)

# Ends the prefix's Wine processes and waits until they are gone.
wine_stop() {
    WINEPREFIX="$1" wineserver -k >/dev/null 2>&1
    WINEPREFIX="$1" wineserver -w >/dev/null 2>&1
}

# True when DIR holds a whole prefix of this Wine: its stamp is written last.
wine_prefix_current() {
    [ "$(cat "$1/.qdx-wine-version" 2>/dev/null)" = "$WINE_VERSION" ]
}

# Sets Wine's null graphics driver in a prefix whose Wine is not running:
# a program without a display needs it for JUCE's hidden message window
# (without one, a message posted from another thread is lost and the
# message thread waits for ever). Wine's desktop chooses the driver as it
# starts, so the setting goes into the registry file first.
wine_prefix_without_display() {
    printf '\n[Software\\\\Wine\\\\Drivers]\n"Graphics"="null"\n' >>"$1/user.reg"
}

# Makes a prefix in DIR as the tests want it: made by wineboot, Wine's SDL
# bus off (with it on and no libSDL2, Wine never starts its udev bus, and no
# HID device is seen), its registry written out as the wineserver ends;
# "without-display" as a second word sets the null graphics driver too.
wine_make_prefix() {
    WINEPREFIX="$1" wineboot -i >/dev/null 2>&1 &&
        WINEPREFIX="$1" wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
            /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null 2>&1
    made=$?
    wine_stop "$1"
    [ $made -eq 0 ] && [ "${2:-}" = without-display ] && wine_prefix_without_display "$1"
    [ $made -eq 0 ] && echo "$WINE_VERSION" >"$1/.qdx-wine-version"
}
