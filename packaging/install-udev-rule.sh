#!/bin/sh
# Lets the user at the desktop reach the QDX-Vemo4 controller without root:
# copies the udev rule 70-qdxvemo4.rules to /etc/udev/rules.d, reloads
# udev's rules and replays the hidraw nodes ("change", as the Debian package
# does) so that a controller already plugged in gets the new permissions.
#
#   install-udev-rule.sh                 install the rule
#   install-udev-rule.sh --group GROUP   the rule, and access for GROUP too
#   install-udev-rule.sh --remove        take it away again
#
# The rule serves the user at the local seat. An SSH login is not at the seat
# (a service bench driving qdxvemo4-update remotely): --group also lets the
# members of a system group use the controller from any session, through a
# rule file of its own, 71-qdxvemo4-group.rules. Where a package has
# installed the rule already, it is left as it is (a copy in /etc would
# override it by name), and --group adds only the group's file.
#
# Asks for root rights through sudo (or pkexec) when not run as root.
# UDEV_RULES_DIR overrides the target folder (for packagers building into a
# staging tree).
set -eu

RULE_NAME=70-qdxvemo4.rules
GROUP_RULE_NAME=71-qdxvemo4-group.rules
RULES_DIR="${UDEV_RULES_DIR:-/etc/udev/rules.d}"
# The folders udev reads rules from besides /etc/udev/rules.d, where a
# package or an install puts them.
UDEV_READS="${QDX_UDEV_READS:-/run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d}"
HERE=$(cd "$(dirname "$0")" && pwd)
SELF="$HERE/$(basename "$0")"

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

# The rule where udev already reads it (the Debian package's), if it is.
installed_rule() {
    for dir in $UDEV_READS; do
        if [ -f "$dir/$RULE_NAME" ]; then echo "$dir/$RULE_NAME"; return 0; fi
    done
    return 1
}

# Root rights: sudo where it can ask (a terminal) or need not; else pkexec,
# which asks on the desktop; else what to do by hand. A Steam Deck's user has
# no password until one is set, so sudo has nothing to ask for there.
as_root_or_sudo() {
    if [ "$(id -u)" -eq 0 ]; then return 0; fi
    if command -v sudo >/dev/null 2>&1; then
        if sudo -n true 2>/dev/null; then
            exec sudo -n UDEV_RULES_DIR="$RULES_DIR" sh "$SELF" "$@"
        fi
        if [ -t 0 ]; then
            say "root rights are needed to change udev's rules: asking sudo"
            if sudo -v; then exec sudo UDEV_RULES_DIR="$RULES_DIR" sh "$SELF" "$@"; fi
            say "sudo gave no root rights (an account without a password, as a Steam Deck's until 'passwd' sets one, cannot use it)"
        fi
    fi
    if command -v pkexec >/dev/null 2>&1; then
        say "root rights are needed to change udev's rules: asking through pkexec"
        status=0
        pkexec env UDEV_RULES_DIR="$RULES_DIR" sh "$SELF" "$@" || status=$?
        # pkexec's own failures: 126, the dialog was dismissed; 127, no
        # password was accepted or there is no agent to ask with. Any other
        # status is the root run's, which has said why.
        case "$status" in
            0) exit 0 ;;
            126|127) root_by_hand "pkexec gave no root rights (a Steam Deck's user has no password until 'passwd' sets one)" "$@" ;;
            *) exit "$status" ;;
        esac
    fi
    root_by_hand "root rights are needed, and neither sudo nor pkexec can ask for them here" "$@"
}

# What to do by hand when no way to root rights worked: REASON ARGS...
root_by_hand() {
    reason="$1"; shift
    die "$reason. Run it in a terminal as root: su -c 'sh $SELF $*' (or set a password with passwd, then: sudo sh $SELF $*)"
}

# udevadm verify (systemd 253 and later) checks the rule as udev reads it.
verify_rule() {
    command -v udevadm >/dev/null 2>&1 && udevadm verify --help >/dev/null 2>&1 || return 0
    if udevadm verify "$1" >/dev/null 2>&1; then
        say "udevadm verify: $1 is well-formed"
    else
        say "udevadm verify finds a problem in $1: run 'udevadm verify $1' to see it"
    fi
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
    if udevadm trigger --subsystem-match=hidraw --action=change; then
        say "replayed the hidraw devices: a controller that is plugged in gets the new rights"
    else
        say "udevadm trigger failed: unplug the controller and plug it in again"
    fi
}

# The group must exist, its name must be one udev reads as it is, and it
# should be a system group: udev 258 and later ignore any other in GROUP=.
check_group() {
    case "$1" in
        ""|-*|*[!A-Za-z0-9_.-]*) die "'$1' is not a group name" ;;
    esac
    entry=$(getent group "$1" 2>/dev/null) ||
        die "there is no group '$1': create it (sudo groupadd --system $1) and add the account (sudo usermod -aG $1 USER)"
    gid=$(echo "$entry" | cut -d: -f3)
    sys_max=$(sed -n 's/^SYS_GID_MAX[[:space:]]*//p' /etc/login.defs 2>/dev/null | head -n1)
    if [ "$gid" -gt "${sys_max:-999}" ]; then
        say "warning: '$1' is not a system group (gid $gid): udev 258 and later ignore it in GROUP=; a system group is made with: sudo groupadd --system NAME"
    fi
}

# The rule as shipped, unless udev reads it already.
install_main_rule() {
    if installed=$(installed_rule); then
        say "the rule is installed already: $installed (left as it is)"
        [ ! -e "$RULES_DIR/$RULE_NAME" ] ||
            say "warning: $RULES_DIR/$RULE_NAME overrides it by name (--remove takes that copy away)"
        verify_rule "$installed"
        return 0
    fi
    rule=$(find_rule) || die "$RULE_NAME not found beside this script"
    mkdir -p "$RULES_DIR"
    cp "$rule" "$RULES_DIR/$RULE_NAME"
    chmod 0644 "$RULES_DIR/$RULE_NAME"
    say "copied $rule to $RULES_DIR/$RULE_NAME"
    verify_rule "$RULES_DIR/$RULE_NAME"
}

# The rule's match giving GROUP read and write access, in a file of its own.
install_group_rule() {
    rule=$(installed_rule || find_rule) || die "$RULE_NAME not found beside this script"
    mkdir -p "$RULES_DIR"
    { echo "# Added by install-udev-rule.sh --group $1: its members, also over SSH."
      grep -v '^#' "$rule" | sed -n "s/TAG+=\"uaccess\"/GROUP=\"$1\", MODE=\"0660\"/p"; } >"$RULES_DIR/$GROUP_RULE_NAME"
    chmod 0644 "$RULES_DIR/$GROUP_RULE_NAME"
    say "wrote $RULES_DIR/$GROUP_RULE_NAME: members of group $1 may use the controller from any session (log in again after joining the group)"
    verify_rule "$RULES_DIR/$GROUP_RULE_NAME"
}

remove_rules() {
    removed=no
    for name in "$RULE_NAME" "$GROUP_RULE_NAME"; do
        if [ -e "$RULES_DIR/$name" ]; then
            rm -f "$RULES_DIR/$name"
            say "removed $RULES_DIR/$name"
            removed=yes
        fi
    done
    if [ "$removed" = no ]; then
        say "neither $RULE_NAME nor $GROUP_RULE_NAME is in $RULES_DIR: nothing to remove"
        return 0
    fi
    reload_udev
}

case "${1:-}" in
    "")             as_root_or_sudo "$@"; install_main_rule; reload_udev ;;
    --group)        check_group "${2:-}"; as_root_or_sudo "$@"; install_main_rule; install_group_rule "$2"; reload_udev ;;
    --remove)       as_root_or_sudo "$@"; remove_rules ;;
    -h|--help)      sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' ;;
    *)              die "unknown option '$1' (try --help)" ;;
esac
case "${1:-}" in
    ""|--group) say "done. If the updater still finds no controller, unplug it and plug it in again." ;;
esac
