#pragma once

#include <juce_core/juce_core.h>

// One window per user: a lock on a file in the user's own folder (the
// instance channel's, InstanceChannel::userFolder), held until the process
// ends. JUCE's own lock is machine-wide, a file in /var/tmp made by whoever
// started the program first: another user cannot open it, and JUCE then
// counts its lock as taken without holding it, so each of that user's starts
// opened another window (which found the controller busy).
class InstanceLock
{
public:
    enum class Outcome
    {
        Held,          // this is the user's one instance
        HeldByAnother, // the user's running instance holds it
        Unavailable    // no folder of the user's, or no lock to be had there
    };

    explicit InstanceLock (const juce::String& name);
    ~InstanceLock(); // lets go of it

    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

    // Takes the lock without waiting.
    Outcome acquire();

    // Where the lock of `name` lives for this user; "" without a folder.
    static juce::String lockPath (const juce::String& name);

private:
    juce::String m_path;
    int m_fd = -1;
};

// A start of the application, before JUCE starts: this user's one instance
// (the lock taken), a second start handed over to the running one (told
// through the instance channel, its window comes to the front; this start
// ends), or a start without a lock to be had, which goes on.
enum class InstanceStart
{
    First,
    HandedOver,
    WithoutLock
};
InstanceStart startAsTheUsersInstance (InstanceLock& lock, const juce::String& name);
