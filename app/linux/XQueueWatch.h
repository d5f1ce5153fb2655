#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

// Keeps X events from waiting unread in Xlib's queue.
//
// JUCE reads the X connection when its socket becomes readable, and then
// dispatches every event Xlib has queued. But any request that waits for a
// reply outside that moment (the focus queries behind grabbing the keyboard
// focus, the check for finished shared-memory paints in the repaint timer)
// makes Xlib read the socket too: events that arrived meanwhile, a key press
// among them, move into Xlib's queue and the socket is no longer readable.
// They are dispatched only when some later event arrives. A keyboard user
// who pressed Return once and waits gets nothing later: the press is lost.
//
// The watch looks at Xlib's queue on the message thread a few dozen times a
// second (a local count, no request to the server). When events are waiting
// there, it sends the window an empty client message of its own type; its
// arrival makes the socket readable and JUCE dispatches the whole queue in
// order. JUCE ignores client messages of types it does not know.
class XQueueWatch : private juce::Timer
{
public:
    // The window whose X connection is watched and which receives the wake-up.
    explicit XQueueWatch (juce::Component& window);
    ~XQueueWatch() override;

    XQueueWatch (const XQueueWatch&) = delete;
    XQueueWatch& operator= (const XQueueWatch&) = delete;

    // How many wake-ups were sent: each one found events waiting unread.
    int wakeUps() const { return m_wakeUps; }

    static constexpr int kIntervalMs = 25;

private:
    void timerCallback() override;

    juce::Component& m_window;
    int m_wakeUps = 0;
};
