#include "engine/HeadlessRuntime.h"

#include <cstdlib>
#include <string>

HeadlessRuntime::HeadlessRuntime()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE reads DISPLAY once, when the desktop is first made. Made now under
    // a name no X server answers to (Xlib refuses it without a connection),
    // the desktop stays without a display for the process's life. DISPLAY is
    // then given back as it was, for the programs this one starts.
    const char* named = std::getenv ("DISPLAY");
    const bool wasNamed = named != nullptr;
    const std::string kept = wasNamed ? named : "";
    ::setenv ("DISPLAY", "no-display", 1);
    juce::Desktop::getInstance();
    if (wasNamed)
        ::setenv ("DISPLAY", kept.c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
#endif
}
