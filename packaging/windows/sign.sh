#!/bin/sh
# Signs Windows programs in place with Authenticode (SHA-256), by
# osslsigncode, when a certificate is given; does nothing otherwise.
#   sign.sh FILE...
# Environment (make windows-package passes them on):
#   SIGN_CERT           the code-signing certificate, PEM or DER, with its
#                       chain up to the CA in the same file
#   SIGN_KEY            its private key
#   SIGN_PASS_FILE      a file holding the key's password, if it has one
#   SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server: the signature then
#                       stays valid after the certificate expires; needed
#   SIGN_NO_TIMESTAMP   1 to sign without one all the same (a test build):
#                       such a signature dies with the certificate
#   SIGN_DESCRIPTION    the name Windows shows in its prompts
set -eu
SIGN_CERT="${SIGN_CERT:-}"
SIGN_KEY="${SIGN_KEY:-}"
[ -n "$SIGN_CERT$SIGN_KEY" ] || exit 0
die() { echo "sign.sh: $*" >&2; exit 1; }
[ -n "$SIGN_CERT" ] && [ -n "$SIGN_KEY" ] || die "SIGN_CERT and SIGN_KEY go together"
[ -r "$SIGN_CERT" ] || die "cannot read the certificate $SIGN_CERT"
[ -r "$SIGN_KEY" ] || die "cannot read the key $SIGN_KEY"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (apt-get install osslsigncode)"
# Without a time stamp Windows takes the signature as void once the
# certificate has expired, on every copy already handed out.
[ -n "${SIGN_TIMESTAMP_URL:-}" ] || [ "${SIGN_NO_TIMESTAMP:-}" = 1 ] \
    || die "no SIGN_TIMESTAMP_URL: a signature without a time stamp dies with the certificate (SIGN_NO_TIMESTAMP=1 signs so all the same)"

for file in "$@"; do
    set -- -certs "$SIGN_CERT" -key "$SIGN_KEY" -h sha256 -n "${SIGN_DESCRIPTION:-$(basename "$file")}"
    [ -n "${SIGN_PASS_FILE:-}" ] && set -- "$@" -readpass "$SIGN_PASS_FILE"
    [ -n "${SIGN_TIMESTAMP_URL:-}" ] && set -- "$@" -ts "$SIGN_TIMESTAMP_URL"
    rm -f "$file.signed"
    osslsigncode sign "$@" -in "$file" -out "$file.signed" >"$file.sign-log" 2>&1 \
        || { cat "$file.sign-log" >&2; rm -f "$file.signed" "$file.sign-log"; die "could not sign $file"; }
    mv "$file.signed" "$file"
    rm -f "$file.sign-log"
    echo "sign.sh: signed $(basename "$file")"
done
