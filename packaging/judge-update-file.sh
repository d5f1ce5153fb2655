# Sourced by the scripts that put a maker's update file into a package
# (deb/make-deb.sh, windows/make-package.sh): the file is judged by the
# updater's own code before it is shipped, its signature (FILE.minisig)
# against the public keys the packaged programs hold. The caller defines
# die().

# Stops (die) unless FILE is a valid update file under a name the updater
# would pick, signed when KEYS (the programs' keys, update-public-keys.pub
# of their build) is given; prints the verdict's summary line.
judge_update_file() {  # judge_update_file UPDFILE_TOOL FILE [KEYS]
    [ -f "$2" ] || die "no update file at $2 (error 0x0E01)"
    if [ -n "${3:-}" ]; then
        verdict=$("$1" check --public-key "$3" "$2") \
            || die "$2 is not a valid update file for programs holding the keys of $3: $(echo "$verdict" | paste -sd' ')"
    else
        verdict=$("$1" check "$2") || die "$2 is not a valid update file: $(echo "$verdict" | paste -sd' ')"
    fi
    # The updater only takes files named qdxvemo4__vNNN.bin: ask its own
    # discovery code whether it would pick this one.
    probe=$(mktemp -d)
    ln -s "$2" "$probe/$(basename "$2")"
    picked=$("$1" pick "$probe") || picked=""
    rm -rf "$probe"
    [ "$picked" = "$(basename "$2")" ] \
        || die "the updater would not pick $(basename "$2") (error 0x0E01): name it qdxvemo4__vNNN.bin"
    echo "$(echo "$verdict" | sed -n 2p), $(echo "$verdict" | sed -n 5p)"
}

# Judges UPDATE_FILE, made absolute, when one is given, and says what the
# package will hold; TARGET names the make target in the messages. KEYS, the
# keys of the packaged programs, when their build holds any. Its signature,
# when there is one, travels beside it: UPDATE_SIGNATURE names it ("" when
# none).
take_update_file() {  # take_update_file TARGET UPDFILE_TOOL [KEYS]   (reads and sets UPDATE_FILE, UPDATE_SIGNATURE)
    UPDATE_SIGNATURE=""
    if [ -n "$UPDATE_FILE" ]; then
        UPDATE_FILE=$(readlink -f "$UPDATE_FILE")
        verdict=$(judge_update_file "$2" "$UPDATE_FILE" "${3:-}") || exit 1
        [ ! -f "$UPDATE_FILE.minisig" ] || UPDATE_SIGNATURE="$UPDATE_FILE.minisig"
        echo "$1: packaging $UPDATE_FILE${UPDATE_SIGNATURE:+ and its signature}: $verdict"
    else
        echo "$1: no UPDATE_FILE given: the package holds no update file"
    fi
}

# The keys a build's programs hold (QDX_UPDATE_PUBLIC_KEYS), or "" when none.
build_keys() {  # build_keys BUILD_DIR
    [ ! -f "$1/update-public-keys.pub" ] || echo "$1/update-public-keys.pub"
}
