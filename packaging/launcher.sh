#!/bin/sh
# Starts the installed updater by its real path. The updater looks for its
# update file in the folder of its executable and finds that folder from the
# path it was started by (argv[0]); started by bare name through PATH, or
# through a symbolic link, it would look in the wrong place. A script run
# through PATH receives its own full path in $0, so the path given here is
# always the real one: <prefix>/lib/qdxvemo4/.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/qdxvemo4/QDXVemo4UpdateProgram" "$@"
