/*
 * Restarts the running program under umockdev's preload library unless the virtual bus already
 * reports a mock environment, putting the library first in LD_PRELOAD and turning off ASan's
 * link-order check.
 */
#include "fuzz/PreloadGuard.h"

#include "sim/VirtualBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fuzzsupport
{
void ensureUmockdevPreload (char** argv)
{
    if (sim::VirtualBus::inMockEnvironment())
        return;
    const char* old = std::getenv ("LD_PRELOAD");
    const std::string preload = std::string ("libumockdev-preload.so.0") + (old != nullptr ? std::string (":") + old : "");
    setenv ("LD_PRELOAD", preload.c_str(), 1);
    // A shared ASan runtime would object to not coming first in the process.
    const char* asan = std::getenv ("ASAN_OPTIONS");
    if (asan == nullptr || std::strstr (asan, "verify_asan_link_order") == nullptr)
        setenv ("ASAN_OPTIONS", (std::string (asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    // execv keeps argv and returns only on failure, which ends the process with status 2.
    execv ("/proc/self/exe", argv);
    std::perror ("fuzz: cannot restart with the umockdev preload");
    std::exit (2);
}
}
