#!/bin/sh
# Starts the installed updater by its real path. The updater looks for its
# update file in the folder of its executable, which it finds from the path
# it was started by (argv[0]): started by bare name through PATH it would
# look in the current directory instead. A script run through PATH receives
# its own full path in $0, so the path handed on here is always the real
# one, <prefix>/lib/qdxvemo4/.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/qdxvemo4/QDXVemo4UpdateProgram" "$@"
