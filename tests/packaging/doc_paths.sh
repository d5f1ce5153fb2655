#!/bin/sh
# Every path and name that the three documents (README.md,
# docs/architecture.md, docs/developing.md) give exists: a file moved, a
# function renamed or a heading reworded fails here instead of sending the
# next reader to a place that is gone. Checked:
#  - paths of the tree, in code spans, links and code blocks alike (a line
#    suffix, file.h:NN, names a line the file has); a file named bare (the
#    top-level Makefile, a room's Worker.cpp) exists somewhere in the tree;
#  - a document's #anchor, in the documents' links and in any file of the
#    tree, against the headings of that document;
#  - Owner::member and A::B::member, the member in its owner's own files
#    (the product's rooms first; juce:: in JUCE's modules);
#  - bare names in code spans that look like ours (with a _, in camel case,
#    or with the design's g, SID_, HID, CF, IOHID prefixes), in the tree or
#    in JUCE's modules (the docs cite both), Suite.Test against the tests.
# Paths of an installed layout or a build tree (bin/, lib/, build/) are not
# the tree's and are left alone.
#   doc_paths.sh SOURCE_DIR JUCE_MODULES_DIR
set -u
SRC="$1"
JUCE="$2"
cd "$SRC" || exit 1
[ -d "$JUCE/juce_core" ] || { echo "FAIL: no JUCE modules in $JUCE"; exit 1; }
WORK=$(mktemp -d) || exit 1
trap 'rm -rf "$WORK"' EXIT
DOCS="README.md docs/architecture.md docs/developing.md"
ROOMS='app|bench|cmake|docs|engine|fuzz|hid|lang|packaging|sim|status|tests|tools|ui|updfile|\.ci'
PRODUCT="app engine hid lang sim status tools ui updfile"
TESTING="tests bench fuzz"
TOP=$(find . -maxdepth 1 -type f ! -name '.*' ! -name '*.md' | sed 's|^\./||')
# Other systems' names that the documents cite and neither the tree nor JUCE
# holds: Win32 as Wine answers it and as a real Windows is checked, glibc, systemd, ccache, NSIS, KWin. (A
# macOS port's IOKit names are let through by rule below.)
EXTERNAL='AccessibleObjectFromWindow OBJID_CLIENT UiaNavigate UiaNodeFromHandle CM_Register_Notification
          CREATE_BREAKAWAY_FROM_JOB __COMPAT_LAYER RunAsInvoker
          _dl_find_object pam_systemd TimeoutStopSec CCACHE_DISABLE NSIS_MAX_STRLEN kwin_x11'
TAB=$(printf '\t')
# Each finding, one a line (the checks run in pipelines' subshells).
miss() { echo "$doc: $*" | tee -a "$WORK/missing"; }

# Every word of the tree outside the documents, one a line: where a bare
# name is looked up.
grep -rIohE '[A-Za-z_][A-Za-z0-9_]*' $PRODUCT $TESTING cmake packaging .ci $TOP docs/trace-format.md \
    | sort -u >"$WORK/tree-words"
find $PRODUCT $TESTING cmake docs packaging .ci $TOP README.md -type f | sed 's|.*/||' | sort -u >"$WORK/tree-files"

# The code spans of a document outside its code blocks, one a line, after
# the heading they stand under. A span may run over the lines of a paragraph.
spans() {
    awk '
    function flush(   s, i, j) {
        for (s = para; (i = index(s, "`")) > 0; s = substr(s, j + 1)) {
            s = substr(s, i + 1)
            if ((j = index(s, "`")) == 0) break
            print section "\t" substr(s, 1, j - 1)
        }
        para = ""
    }
    /^```/ { flush(); fence = !fence; next }
    fence { next }
    /^#/ { flush(); section = $0; sub(/^#+ */, "", section); next }
    /^[ \t]*$/ || /^\|/ { flush() }
    { para = para " " $0 }
    /^\|/ { flush() }
    END { flush() }' "$1"
}

# The words of the spans, each after its heading, without the punctuation
# around them.
words() {
    spans "$1" | awk -F '\t' '{
        n = split($2, w, /[ ,()=|\[\]{}"]+/)
        for (i = 1; i <= n; i++) { sub(/[.:;]+$/, "", w[i]); if (w[i] != "") print $1 "\t" w[i] }
    }'
}

# GitHub's anchors of a document's headings.
anchors() {
    grep -E '^#+ ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# check_anchor FILE ANCHOR: the document has a heading of that anchor.
check_anchor() {
    [ -f "$1" ] || { miss "no such document: $1"; return; }
    cache=$WORK/anchors-$(echo "$1" | tr -c 'A-Za-z0-9\n' '_')
    [ -f "$cache" ] || anchors "$1" >"$cache"
    grep -qxF -- "$2" "$cache" || miss "no heading $1#$2"
}

# check_path PATH[:LINE]: the file is there, and has the line named.
check_path() {
    path=${1%%:*} line=${1#"$path"}
    line=${line#:}; line=${line%%-*}
    [ -e "$path" ] || [ -e "$path.h" ] || [ -e "$path.cpp" ] || { miss "no such path: $path"; return; }
    [ -z "$line" ] || [ "$(wc -l <"$path")" -ge "$line" ] || miss "no line $line in $path"
}

# owner_files OWNER DIR...: the files that declare OWNER (a class, struct,
# enum or namespace; not a forward declaration).
owner_files() {
    owner=$1; shift
    cache=$WORK/owner-$owner-$(echo "$*" | tr -c 'A-Za-z0-9\n' '_')
    [ -f "$cache" ] || grep -rlE "^[[:space:]]*(class|struct|namespace|enum class|enum)( +[A-Z_]+_API)? +$owner([[:space:]{:]|$)" "$@" >"$cache" 2>/dev/null
    cat "$cache"
}

# check_member OWNER MEMBER: MEMBER is declared in OWNER's own files, or
# defined as OWNER::MEMBER beside them: the product's rooms', or else the
# tests'; JUCE's for a name of JUCE's.
check_member() {
    case $name in
        juce::*) dirs=$JUCE
            # JUCE's namespace holds all of JUCE: the member declared anywhere in it.
            [ "$1" = juce ] && { grep -rqE "(class|struct|namespace) +(JUCE_API +)?$2\b" "$JUCE"; return; } ;;
        *) dirs=$PRODUCT ;;
    esac
    files=$(owner_files "$1" $dirs)
    [ -n "$files" ] || [ "$dirs" != "$PRODUCT" ] || { dirs=$TESTING; files=$(owner_files "$1" $dirs); }
    [ -n "$files" ] || return 1
    grep -qw -- "$2" $files || grep -rqF -- "$1::$2" $dirs
}

for doc in $DOCS; do
    docdir=$(dirname "$doc")
    words "$doc" >"$WORK/words"

    # Paths: in spans, and anywhere in the text where a word begins with a room.
    { cut -f2 "$WORK/words"
      grep -oE "(^|[[:space:](])($ROOMS)/[A-Za-z0-9_./:#-]*[A-Za-z0-9_/]" "$doc" | sed -E 's/^[[:space:](]//'
    } | grep -E "^($ROOMS)/[A-Za-z0-9_./-]*(:[0-9]+(-[0-9]+)?)?(#[a-z0-9_-]+)?$" | sort -u >"$WORK/paths"
    while read -r path; do
        case $path in *'#'*) check_anchor "${path%%#*}" "${path#*#}"; continue ;; esac
        check_path "$path"
    done <"$WORK/paths"

    # Files named bare: the top-level ones, or one of a room's.
    cut -f2 "$WORK/words" | sed -E 's/:[0-9]+(-[0-9]+)?$//' \
        | grep -E '^(Makefile|LICENSE|[A-Za-z0-9_.-]+\.(cpp|h|cmake|sh|md|nsi|nsh|in|py|rules)|CMakeLists\.txt)$' \
        | sort -u | while read -r name; do
        # (or one the build makes, named by the tree: the installer's files.nsh;
        # or one of JUCE's own, named where its behaviour is told)
        grep -qxF -- "$name" "$WORK/tree-files" || grep -rqwF -- "$name" $PRODUCT cmake packaging \
            || [ -n "$(find "$JUCE" -name "$name" -print -quit)" ] || miss "no such file in the tree: $name"
    done

    # Links: the target beside the document, and its heading.
    grep -oE '\]\([^)]+\)' "$doc" | sed -E 's/^\]\(//; s/\)$//' | grep -vE '^[a-z]+:' | sort -u \
        | while read -r link; do
        target=${link%%#*}
        file=$docdir/$target
        [ -n "$target" ] || file=$doc
        [ -e "$file" ] || { miss "no such link target: $link"; continue; }
        case $link in *'#'*) check_anchor "$file" "${link#*#}" ;; esac
    done

    # Owner::member and A::B::member.
    cut -f2 "$WORK/words" | grep -E '^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*){1,2}$' | sort -u \
        | while read -r name; do
        rest=$name
        while [ "${rest#*::}" != "$rest" ]; do
            owner=${rest%%::*} rest=${rest#*::}
            check_member "$owner" "${rest%%::*}" || { miss "no such name: $name"; break; }
        done
    done

    # Bare names of ours, and tests as Suite.Test: sorted out against the
    # tree's words (a test under Wine is its suite's name and _wine; a Win32
    # call may be there in its W form).
    sort -u "$WORK/words" | awk -F "$TAB" -v OFS="$TAB" '
        FILENAME != "-" { tree[$0] = 1; next }
        $2 ~ /^[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*\.[A-Z*][A-Za-z0-9*]*$/ { print "test", $2; next }
        $2 ~ /^[A-Za-z_][A-Za-z0-9_]*[_*]$/ { print "prefix", $2; next }
        $2 !~ /^[A-Za-z_][A-Za-z0-9_]*$/ || $2 !~ /_|[a-z][A-Z]|^g[A-Z]|^(SID_|HID|CF|IOHID)/ { next }
        { base = $2; sub(/_wine$/, "", base) }
        !($2 in tree) && !(base in tree) && !(($2 "W") in tree) { print "unknown", $2, $1 }
    ' "$WORK/tree-words" - >"$WORK/names"
    grep "^test$TAB" "$WORK/names" | cut -f2 | while IFS=. read -r suite test; do
        grep -rqE "TEST(_F|_P)? *\\( *$suite, *${test%\*}" tests || miss "no such test: $suite.$test"
    done
    grep "^prefix$TAB" "$WORK/names" | cut -f2 | while read -r name; do
        grep -q -- "^${name%\*}" "$WORK/tree-words" || miss "no name begins so: $name"
    done
    # The rest: JUCE's names, a macOS port's IOKit names in the section on a
    # port (the design's own IOHID names have an underscore or a g before
    # them), the other systems' names above.
    grep "^unknown$TAB" "$WORK/names" | cut -f2 | sort -u >"$WORK/unknown"
    grep -rhowF -f "$WORK/unknown" "$JUCE" | sort -u >"$WORK/juce-words"
    echo "$EXTERNAL" | tr -s ' \n' '\n\n' >"$WORK/external"
    grep "^unknown$TAB" "$WORK/names" | awk -F "$TAB" '
        FILENAME != "-" { known[$0] = 1; next }
        $2 in known { next }
        $3 == "Another platform" && $2 ~ /^k?IO[A-Z][A-Za-z]*$/ { next }
        { print $2 }
    ' "$WORK/juce-words" "$WORK/external" - | while read -r name; do miss "no such name: $name"; done
done

# A document's #anchor in the tree's own files (a message that points at a section).
grep -rIoE '[A-Za-z0-9_./-]+\.md#[a-z0-9_-]+' $PRODUCT $TESTING cmake packaging .ci $TOP 2>/dev/null | sort -u \
    | while IFS=: read -r file ref; do
    doc=$file
    target=${ref%%#*}
    [ -f "$target" ] || target=$(dirname "$file")/$target
    check_anchor "$target" "${ref#*#}"
done

missing=$(cat "$WORK/missing" 2>/dev/null | wc -l)
[ "$missing" -eq 0 ] || { echo "FAIL: $missing paths or names the documents give do not exist"; exit 1; }
echo "ok: every path, anchor and name the documents give exists"
