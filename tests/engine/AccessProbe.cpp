// The first screen's main button, pressed once with the update file of the
// folder given, the way the user starts an update. Prints the status it
// leaves and whether the update thread started, so that a script can run it
// as another user on the faked kernel, where the operating system itself
// refuses the controller's node.
//
// Usage: access_probe FOLDER   prints "status 0xE22 thread no" or the like
#include "engine/HeadlessRuntime.h"
#include "support/MainComponentProbe.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 64;
    HeadlessRuntime juceRuntime;
    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.setUpdFileDirectory (juce::File (juce::String (argv[1])));
    probe.pressMainButton();
    const int status = probe.status().load();
    const bool started = mc.isThreadRunning();
    std::printf ("status 0x%X thread %s\n", (unsigned) status, started ? "yes" : "no");
    std::fflush (stdout);
    mc.QuitSequence(); // without an application it only stops the thread
    return 0;
}
