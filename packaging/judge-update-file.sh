# Sourced by the scripts that put a maker's update file into a package
# (deb/make-deb.sh, windows/make-package.sh): the file is judged by the
# updater's own code before it is shipped. The caller defines die().

# Stops (die) unless FILE is a valid update file under a name the updater
# would pick; prints the verdict's summary line.
judge_update_file() {  # judge_update_file UPDFILE_TOOL FILE
    [ -f "$2" ] || die "no update file at $2 (error 0x0E01)"
    verdict=$("$1" check "$2") || die "$2 is not a valid update file: $(echo "$verdict" | paste -sd' ')"
    # The updater only takes files named qdxvemo4__vNNN.bin: ask its own
    # discovery code whether it would pick this one.
    probe=$(mktemp -d)
    ln -s "$2" "$probe/$(basename "$2")"
    picked=$("$1" pick "$probe") || picked=""
    rm -rf "$probe"
    [ "$picked" = "$(basename "$2")" ] \
        || die "the updater would not pick $(basename "$2") (error 0x0E01): name it qdxvemo4__vNNN.bin"
    echo "$verdict" | sed -n 2p
}

# Judges UPDATE_FILE, made absolute, when one is given, and says what the
# package will hold; TARGET names the make target in the messages.
take_update_file() {  # take_update_file TARGET UPDFILE_TOOL   (reads and sets UPDATE_FILE)
    if [ -n "$UPDATE_FILE" ]; then
        UPDATE_FILE=$(readlink -f "$UPDATE_FILE")
        verdict=$(judge_update_file "$2" "$UPDATE_FILE") || exit 1
        echo "$1: packaging $UPDATE_FILE: $verdict"
    else
        echo "$1: no UPDATE_FILE given: the package holds no update file"
    fi
}
