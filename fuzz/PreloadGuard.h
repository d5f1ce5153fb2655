#pragma once

namespace fuzzsupport
{
// The virtual bus reaches udev and /dev only through umockdev's preload
// library. Without it in LD_PRELOAD the process starts itself again with it,
// so that a fuzz target (or a crash input replayed by hand) runs as it is.
void ensureUmockdevPreload (char** argv);
}
