#include "engine/HeadlessRuntime.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>

namespace
{
bool displayNamed()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}
} // namespace

// Suites that draw windows are started with a display (with-display.sh);
// the others stay off every display, lest they take another test's virtual
// one, which may end under them.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
#ifdef SIGPIPE
    // As in the programs: a write to a closed pipe or socket fails rather
    // than ending the process. JUCE's message queue closes its socket pair
    // one end after the other at exit, so a message posted in between would
    // otherwise end a test with no word of where.
    std::signal (SIGPIPE, SIG_IGN);
#endif
    if (! displayNamed())
    {
        HeadlessRuntime juceRuntime;
        return RUN_ALL_TESTS();
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return RUN_ALL_TESTS();
}
