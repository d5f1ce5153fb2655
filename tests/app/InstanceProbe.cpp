// Starts the way the application does with respect to its single instance
// (startAsTheUsersInstance): hand over to the user's running instance if
// there is one, else hold the user's lock and listen for later starts.
// Prints one line per event so the test can follow it.
//
// Usage: instance_probe NAME NOTICES
//   exits 3 after handing over, 0 after receiving NOTICES notices (at once
//   when NOTICES is 0), 1 when it can neither hand over nor listen, 2 on
//   timeout, 4 when there is no lock of the user's to be had.
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "app/linux/InstanceChannel.h"
#include "app/linux/InstanceLock.h"

static void say (const char* line)
{
    std::printf ("%s\n", line);
    std::fflush (stdout);
}

// Listens for later starts until NOTICES of them came, for at most 10 s.
static int listenForNotices (const juce::String& name, int expected)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    InstanceChannel channel (name);
    int notices = 0;

    if (! channel.listen ([&] { ++notices; say ("another start"); }))
    {
        say ("cannot listen");
        return 1;
    }
    say ("listening");

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (notices < expected && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    return notices == expected ? 0 : 2;
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return 64;

    const juce::String name (argv[1]);
    const int expected = std::atoi (argv[2]);

    InstanceLock lock (name);
    switch (startAsTheUsersInstance (lock, name))
    {
        case InstanceStart::HandedOver:
            say ("handed over");
            return 3;
        case InstanceStart::WithoutLock:
            say ("no lock");
            return 4;
        case InstanceStart::First:
            break;
    }
    return listenForNotices (name, expected);
}
