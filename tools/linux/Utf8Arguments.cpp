#include "tools/Utf8Arguments.h"

// Linux passes the bytes as typed; desktops and terminals type UTF-8.
Utf8Arguments::Utf8Arguments (int argc, char** argv) : m_text (argv, argv + argc)
{
    pointAtText();
}
