#!/bin/sh
# install-udev-rule.sh: copies the rule, reloads and triggers udev, goes
# through sudo (or pkexec) when not root, removes the rule again, and keeps
# going when udev cannot be reached. udevadm, sudo, pkexec and id are
# stand-ins on PATH that record their calls; the rules folder is a temporary
# one (UDEV_RULES_DIR), and so are the folders udev reads a package's rule
# from (QDX_UDEV_READS).
#   udev_script_test.sh SOURCE_DIR BUILD_DIR
set -u
SRC="$1"; BUILD="$2"
. "$SRC/tests/packaging/common.sh"

# A folder laid out like the bundle.
BUNDLE="$WORK/bundle"
mkdir -p "$BUNDLE"
cp "$SRC/packaging/install-udev-rule.sh" "$BUILD/packaging/70-qdxvemo4.rules" "$BUNDLE/"
LOG="$WORK/calls.log"

# stub NAME EXIT_CODE: a command that logs "NAME ARGS" and exits with the code.
stub() {
    mkdir -p "$WORK/bin-$2"
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit %s\n' "$1" "$LOG" "$2" >"$WORK/bin-$2/$1"
    chmod +x "$WORK/bin-$2/$1"
}
stub udevadm 0; stub udevadm 1
# A user who is not root: id says 1000; sudo (which may run anything
# without asking) and pkexec log and run the command as "root" (a PATH
# without the fake id). Another user's sudo may do nothing without a
# password it cannot ask for here (no terminal): "nosudo".
mkdir -p "$WORK/user" "$WORK/nosudo" "$WORK/nothing"
printf '#!/bin/sh\necho 1000\n' >"$WORK/user/id"
printf '#!/bin/sh\necho "sudo $*" >>"%s"\n[ "$1" = -n ] && shift\nexec env PATH="$ROOT_PATH" "$@"\n' "$LOG" >"$WORK/user/sudo"
printf '#!/bin/sh\necho "sudo $*" >>"%s"\nexit 1\n' "$LOG" >"$WORK/nosudo/sudo"
printf '#!/bin/sh\necho "pkexec $*" >>"%s"\nexec env PATH="$ROOT_PATH" "$@"\n' "$LOG" >"$WORK/nosudo/pkexec"
cp "$WORK/user/id" "$WORK/nosudo/"; cp "$WORK/user/id" "$WORK/nosudo/sudo" "$WORK/nothing/"
# pkexec refusing, as that user: 126, its dialog dismissed; 127, no password
# accepted (or no agent to ask with).
for code in 126 127; do
    mkdir -p "$WORK/pkexec-$code"; cp "$WORK/nothing/id" "$WORK/nothing/sudo" "$WORK/pkexec-$code/"
    printf '#!/bin/sh\necho "pkexec $*" >>"%s"\nexit %s\n' "$LOG" "$code" >"$WORK/pkexec-$code/pkexec"
done
chmod +x "$WORK"/user/* "$WORK"/nosudo/* "$WORK"/nothing/* "$WORK"/pkexec-*/*

# run CASE_DIR UDEVADM_EXIT WHO ARGS...: runs the script (WHO: root, or a
# folder of stand-ins above), output in CASE_DIR/out. No terminal to ask on.
run() {
    dir="$1"; code="$2"; user="$3"; shift 3
    rm -rf "$dir"; mkdir -p "$dir/udev-reads"; : >"$LOG"
    path="$WORK/bin-$code:$PATH"
    [ "$user" = root ] || path="$WORK/$user:$path"
    ROOT_PATH="$WORK/bin-$code:$PATH" UDEV_RULES_DIR="$dir/rules" QDX_UDEV_READS="$dir/udev-reads" PATH="$path" \
        sh "$BUNDLE/install-udev-rule.sh" "$@" >"$dir/out" 2>&1 </dev/null
}
rule_in() { cmp -s "$1/rules/70-qdxvemo4.rules" "$BUNDLE/70-qdxvemo4.rules"; }
logged() { grep -qF -- "$1" "$LOG"; }
said() { grep -qF -- "$2" "$1/out"; }

# case | udevadm exit | who | args | expected exit | rule present after | log must hold | output must hold
while IFS='|' read -r name code who args want present logline saying; do
    dir="$WORK/case-$name"
    # A machine's own pkexec would be found on PATH.
    if [ "$name" = no-way-to-root ] && command -v pkexec >/dev/null 2>&1; then continue; fi
    # shellcheck disable=SC2086
    run "$dir" "$code" "$who" $args; got=$?
    check "$name: exit status $want" test "$got" -eq "$want"
    if [ "$present" = yes ]; then check "$name: rule copied unchanged" rule_in "$dir"
    else check "$name: no rule left" test ! -e "$dir/rules/70-qdxvemo4.rules"; fi
    [ -z "$logline" ] || check "$name: called '$logline'" logged "$logline"
    [ -z "$saying" ] || check "$name: says '$saying'" said "$dir" "$saying"
    [ "$got" -eq "$want" ] || cat "$dir/out" >&2
done <<CASES
root|0|root||0|yes|udevadm control --reload-rules|copied
root-trigger|0|root||0|yes|udevadm trigger --subsystem-match=hidraw --action=change|replayed the hidraw devices
root-verify|0|root||0|yes|udevadm verify|is well-formed
user|0|user||0|yes|sudo -n UDEV_RULES_DIR=|copied
sudo-cannot-ask|0|nosudo||0|yes|pkexec env UDEV_RULES_DIR=|asking through pkexec
no-way-to-root|0|nothing||1|no||neither sudo nor pkexec can ask for them here. Run it in a terminal as root: su -c
pkexec-dismissed|0|pkexec-126||1|no|pkexec env UDEV_RULES_DIR=|pkexec gave no root rights (a Steam Deck's user has no password until 'passwd' sets one). Run it in a terminal as root: su -c
pkexec-not-authorised|0|pkexec-127||1|no|pkexec env UDEV_RULES_DIR=|pkexec gave no root rights (a Steam Deck's user has no password until 'passwd' sets one). Run it in a terminal as root: su -c
udev-down|1|root||0|yes|udevadm control --reload-rules|udev did not take the reload
bad-option|0|root|--frobnicate|1|no||unknown option
CASES

# --group: the shipped rule unchanged, and in a file of its own, the same
# match giving an existing system group read and write access (root's group
# exists everywhere); through sudo for a user.
shipped_match=$(grep -v '^#' "$BUNDLE/70-qdxvemo4.rules" | sed 's/, TAG+="uaccess"//')
for who in root user; do
    dir="$WORK/case-group-$who"
    run "$dir" 0 "$who" --group root
    check "group ($who): exit status 0" test $? -eq 0
    check "group ($who): the shipped rule unchanged" rule_in "$dir"
    check "group ($who): a file of its own gives the group access" \
        grep -qxF "$shipped_match, GROUP=\"root\", MODE=\"0660\"" "$dir/rules/71-qdxvemo4-group.rules"
    check "group ($who): no warning for a system group" sh -c "! grep -q 'not a system group' '$dir/out'"
    check "group ($who): udev reloaded" logged "udevadm control --reload-rules"
done
check "group (user): through sudo, with the group" logged "install-udev-rule.sh --group root"
# A group that is not a system group: udev 258 would ignore it, said so.
dir="$WORK/case-group-not-system"
run "$dir" 0 root --group nogroup
check "group not a system group: installed" test $? -eq 0
check "group not a system group: warned, with groupadd --system" said "$dir" "udev 258 and later ignore it in GROUP=; a system group is made with: sudo groupadd --system"

# The package's rule where udev reads it: left alone (a copy in /etc would
# override it by name); --group writes the group's file only.
for args in "" "--group root"; do
    case "$args" in "") dir="$WORK/case-packaged-plain" ;; *) dir="$WORK/case-packaged-group" ;; esac
    mkdir -p "$dir.reads"; cp "$BUNDLE/70-qdxvemo4.rules" "$dir.reads/"
    rm -rf "$dir"; mkdir -p "$dir"; : >"$LOG"
    # shellcheck disable=SC2086
    UDEV_RULES_DIR="$dir/rules" QDX_UDEV_READS="$dir.reads" PATH="$WORK/bin-0:$PATH" \
        sh "$BUNDLE/install-udev-rule.sh" $args >"$dir/out" 2>&1 </dev/null
    check "packaged rule (${args:-plain}): exit status 0" test $? -eq 0
    check "packaged rule (${args:-plain}): no copy beside it" test ! -e "$dir/rules/70-qdxvemo4.rules"
    check "packaged rule (${args:-plain}): says it is there" said "$dir" "the rule is installed already: $dir.reads/70-qdxvemo4.rules"
    check "packaged rule (${args:-plain}): udev reloaded" logged "udevadm control --reload-rules"
done
check "packaged rule (--group): the group's file" test -f "$WORK/case-packaged-group/rules/71-qdxvemo4-group.rules"

# A group that does not exist, or a name udev would not read as it is, is
# refused before anything is written.
while IFS='|' read -r name group saying; do
    dir="$WORK/case-$name"
    run "$dir" 0 root --group "$group"
    check "$name: refused" test $? -eq 1
    check "$name: says '$saying'" said "$dir" "$saying"
    check "$name: nothing written" test ! -e "$dir/rules/70-qdxvemo4.rules"
done <<CASES
no-such-group|qdxvemo4-no-such-group|there is no group 'qdxvemo4-no-such-group': create it (sudo groupadd --system qdxvemo4-no-such-group)
quote-in-name|a"b|'a"b' is not a group name
no-name||'' is not a group name
CASES

# --remove after an install takes the rule and the group's file away and
# reloads udev.
dir="$WORK/case-remove"
run "$dir" 0 root --group root
check "remove: installed first" rule_in "$dir"
: >"$LOG"
UDEV_RULES_DIR="$dir/rules" QDX_UDEV_READS="$dir/udev-reads" PATH="$WORK/bin-0:$PATH" \
    sh "$BUNDLE/install-udev-rule.sh" --remove >"$dir/out" 2>&1
check "remove: exit status 0" test $? -eq 0
check "remove: rule gone" test ! -e "$dir/rules/70-qdxvemo4.rules"
check "remove: group's file gone" test ! -e "$dir/rules/71-qdxvemo4-group.rules"
check "remove: udev reloaded" logged "udevadm control --reload-rules"

# Installed into a prefix, the script (in lib/qdxvemo4) takes the rule from
# lib/udev/rules.d.
mkdir -p "$WORK/prefix/lib/qdxvemo4" "$WORK/prefix/lib/udev/rules.d"
cp "$BUNDLE/install-udev-rule.sh" "$WORK/prefix/lib/qdxvemo4/"
cp "$BUNDLE/70-qdxvemo4.rules" "$WORK/prefix/lib/udev/rules.d/"
UDEV_RULES_DIR="$WORK/prefix-rules" QDX_UDEV_READS="$WORK/no-reads" PATH="$WORK/bin-0:$PATH" \
    sh "$WORK/prefix/lib/qdxvemo4/install-udev-rule.sh" >"$WORK/prefix.out" 2>&1
check "installed layout: rule found under lib/udev/rules.d and copied" \
    cmp -s "$WORK/prefix-rules/70-qdxvemo4.rules" "$BUNDLE/70-qdxvemo4.rules"

# Without the rule beside it (nor under ../udev/rules.d) the script refuses.
mkdir -p "$WORK/lonely"; cp "$BUNDLE/install-udev-rule.sh" "$WORK/lonely/"
UDEV_RULES_DIR="$WORK/lonely/rules" QDX_UDEV_READS="$WORK/no-reads" PATH="$WORK/bin-0:$PATH" sh "$WORK/lonely/install-udev-rule.sh" >"$WORK/lonely/out" 2>&1
check "no rule: fails" test $? -ne 0
check "no rule: says so" grep -q "70-qdxvemo4.rules not found" "$WORK/lonely/out"
check "no rule: nothing copied" test ! -e "$WORK/lonely/rules"

finish
