#pragma once

#include <functional>

#include <juce_events/juce_events.h>

// A per-user channel through which a second start of the application tells
// the running one, so that the running one can bring its window to the front.
// The framework's own single-instance lock only stops the second start; on
// Linux it never reaches the running instance.
//
// The channel is a Unix stream socket in the user's own folder: the runtime
// directory ($XDG_RUNTIME_DIR), else a folder of the user's in /tmp that
// only the user may enter. The running instance listens on the message
// thread; a second start connects, sends one byte and hangs up.
class InstanceChannel
{
public:
    static constexpr const char* defaultName = "QDXVemo4UpdateProgram";

    explicit InstanceChannel (const juce::String& name = defaultName);
    ~InstanceChannel();

    // Starts listening; onAnotherStart runs on the message thread for every
    // later start that calls notifyRunning. Needs the message manager to be
    // initialised. Replaces a socket file left by a crashed run. False when
    // another live instance already listens or the socket cannot be made.
    bool listen (std::function<void()> onAnotherStart);

    // Tells a listening instance that the application was started again.
    // Plain blocking socket calls: usable before the message manager exists.
    // True when an instance was listening and received the notice.
    static bool notifyRunning (const juce::String& name = defaultName);

    // Where the socket of `name` lives for this user; "" when the user has
    // no folder of their own (see userFolder).
    static juce::String socketPath (const juce::String& name = defaultName);

    // The user's own folder for the channel and the instance lock: the
    // runtime directory when it is this user's and nobody else's, else
    // /tmp/qdxvemo4-UID, made private, on the same terms. "" when neither is
    // to be had.
    static juce::String userFolder();

private:
    static juce::String privateFolderInTmp();
    static bool isPrivateFolderOfOurs (const juce::String& path, bool refuseLink);
    void onListenerReady();
    void onClientReady (int fd);
    void closeClient (int fd);
    void stop();

    juce::String m_path;
    int m_listenFd = -1;
    juce::Array<int> m_clients;
    std::function<void()> m_onAnotherStart;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
