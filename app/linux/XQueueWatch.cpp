// JUCE's X11 layer: its display and its dynamically loaded Xlib entry
// points, so that the program still links no X library itself (as
// DesktopScale.cpp reads the desktop's X resources).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/linux/XQueueWatch.h"

XQueueWatch::XQueueWatch (juce::Component& window) : m_window (window)
{
    startTimer (kIntervalMs);
}

XQueueWatch::~XQueueWatch()
{
    stopTimer();
}

void XQueueWatch::timerCallback()
{
    auto* peer = m_window.getPeer();
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready: only what Xlib holds, without reading the socket.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return;
    static const ::Atom wake = x->xInternAtom (display, "_QDXVEMO4_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush (display);
    ++m_wakeUps;
}
