#!/bin/sh
# Lets the user at the desktop reach the QDX-Vemo4 controller without root:
# copies the udev rule 70-qdxvemo4.rules to /etc/udev/rules.d, reloads
# udev's rules and replays the "add" events of hidraw nodes so that a
# controller already plugged in gets the new permissions.
#
#   install-udev-rule.sh                 install the rule
#   install-udev-rule.sh --group GROUP   the rule, and access for GROUP too
#   install-udev-rule.sh --remove        take it away again
#
# The rule serves the user at the local seat. An SSH login is not at the seat
# (a service bench driving qdxvemo4-update remotely): --group also lets the
# members of an existing group use the controller from any session.
#
# Asks for sudo when not run as root. UDEV_RULES_DIR overrides the target
# folder (for packagers building into a staging tree).
set -eu

RULE_NAME=70-qdxvemo4.rules
RULES_DIR="${UDEV_RULES_DIR:-/etc/udev/rules.d}"
HERE=$(cd "$(dirname "$0")" && pwd)

say() { echo "install-udev-rule: $*"; }
die() { echo "install-udev-rule: $*" >&2; exit 1; }

# The rule lies beside this script in the bundle, and under lib/udev/rules.d
# when the updater was installed into a prefix (this script in lib/qdxvemo4).
find_rule() {
    for candidate in "$HERE/$RULE_NAME" "$HERE/../udev/rules.d/$RULE_NAME"; do
        if [ -f "$candidate" ]; then echo "$candidate"; return 0; fi
    done
    return 1
}

as_root_or_sudo() {
    if [ "$(id -u)" -eq 0 ]; then return 0; fi
    command -v sudo >/dev/null 2>&1 || die "run this as root (sudo is not installed)"
    say "root rights are needed to change udev's rules: asking sudo"
    exec sudo UDEV_RULES_DIR="$RULES_DIR" sh "$HERE/$(basename "$0")" "$@"
}

reload_udev() {
    if ! command -v udevadm >/dev/null 2>&1; then
        say "udevadm not found: unplug the controller and plug it in again"
        return 0
    fi
    if ! udevadm control --reload-rules; then
        say "udev did not take the reload (is systemd-udevd running?): the rule applies from the next boot, or after a restart of udev"
        return 0
    fi
    say "reloaded udev's rules"
    if udevadm trigger --subsystem-match=hidraw --action=add; then
        say "replayed the hidraw devices: a controller that is plugged in gets the new rights"
    else
        say "udevadm trigger failed: unplug the controller and plug it in again"
    fi
}

# The group must exist and its name must be one udev reads as it is.
check_group() {
    case "$1" in
        ""|-*|*[!A-Za-z0-9_.-]*) die "'$1' is not a group name" ;;
    esac
    getent group "$1" >/dev/null 2>&1 ||
        die "there is no group '$1': create it (sudo groupadd $1) and add the account (sudo usermod -aG $1 USER)"
}

# install_rule [GROUP]: the rule as shipped; with a group, followed by the
# same match giving that group read and write access.
install_rule() {
    rule=$(find_rule) || die "$RULE_NAME not found beside this script"
    mkdir -p "$RULES_DIR"
    cp "$rule" "$RULES_DIR/$RULE_NAME"
    if [ -n "${1:-}" ]; then
        { echo "# Added by install-udev-rule.sh --group $1: its members, also over SSH."
          grep -v '^#' "$rule" | sed -n "s/TAG+=\"uaccess\"/GROUP=\"$1\", MODE=\"0660\"/p"; } >>"$RULES_DIR/$RULE_NAME"
    fi
    chmod 0644 "$RULES_DIR/$RULE_NAME"
    say "copied $rule to $RULES_DIR/$RULE_NAME"
    if [ -n "${1:-}" ]; then
        say "members of group $1 may use the controller from any session (log in again after joining the group)"
    fi
    reload_udev
    say "done. If the updater still finds no controller, unplug it and plug it in again."
}

remove_rule() {
    if [ ! -e "$RULES_DIR/$RULE_NAME" ]; then
        say "$RULES_DIR/$RULE_NAME is not there: nothing to remove"
        return 0
    fi
    rm -f "$RULES_DIR/$RULE_NAME"
    say "removed $RULES_DIR/$RULE_NAME"
    reload_udev
}

case "${1:-}" in
    "")             as_root_or_sudo "$@"; install_rule ;;
    --group)        check_group "${2:-}"; as_root_or_sudo "$@"; install_rule "$2" ;;
    --remove)       as_root_or_sudo "$@"; remove_rule ;;
    -h|--help)      sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' ;;
    *)              die "unknown option '$1' (try --help)" ;;
esac
