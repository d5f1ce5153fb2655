#pragma once

namespace app
{
// Opens /dev/null on any of standard input, output and error that the
// program was started without (a launcher or script that closed them), so
// that no file the program opens later, a controller's node among them, takes
// their number and receives what is printed.
void ensureStandardStreams();
}
