#!/bin/sh
# Every path of the tree and every Class::member that the three documents
# (README.md, docs/architecture.md, docs/developing.md) give in backticks
# exists: a file moved or a function renamed fails here instead of sending
# the next reader to a place that is gone. Paths of an installed layout or a
# build tree (bin/, lib/, build/) are not the tree's and are left alone.
#   doc_paths.sh SOURCE_DIR
set -u
SRC="$1"
cd "$SRC" || exit 1
ROOMS='app|bench|cmake|docs|engine|fuzz|hid|lang|packaging|sim|status|tests|tools|ui|updfile|\.ci'
SOURCES="app bench engine fuzz hid lang sim status tests tools ui updfile"
missing=0

# The words in backticks of one document, one a line, without the
# punctuation around them.
words() {
    grep -o '`[^`]*`' "$1" | tr -d '`' | tr ' ,()=' '\n\n\n\n\n' | sed 's/[.:;"]*$//'
}

for doc in README.md docs/architecture.md docs/developing.md; do
    for path in $(words "$doc" | grep -E "^($ROOMS)/[A-Za-z0-9_./-]*$" | sort -u); do
        [ -e "$path" ] || [ -e "$path.h" ] || [ -e "$path.cpp" ] || {
            echo "$doc: no such path: $path"; missing=$((missing + 1)); }
    done
    for name in $(words "$doc" | grep -E '^[A-Za-z_][A-Za-z0-9_]*::[A-Za-z_~][A-Za-z0-9_]*$' | sort -u); do
        owner=${name%%::*} member=${name#*::}
        # The owner (a class or namespace) and the member, both declared somewhere.
        grep -rqwE "(class|struct|namespace|enum class) $owner" $SOURCES \
            && grep -rqw -- "$member" $SOURCES \
            || { echo "$doc: no such name: $name"; missing=$((missing + 1)); }
    done
done
[ "$missing" -eq 0 ] || { echo "FAIL: $missing paths or names the documents give do not exist"; exit 1; }
echo "ok: every path and Class::member the documents give exists"
