// The application on a Linux desktop: it needs an X11 display, tells a
// running instance of a second start through its own channel, and keeps Xlib
// from holding key presses unread.
#include "app/AppPlatform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/linux/DisplayCheck.h"
#include "app/linux/InstanceChannel.h"
#include "app/linux/StandardStreams.h"
#include "app/linux/XQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class LinuxAppPlatform : public AppPlatform
{
public:
    // JUCE's lock stops a second start before initialise, and on Linux
    // never tells the running instance; our own channel does.
    LinuxAppPlatform() { InstanceChannel::notifyRunning(); }

    void windowOpened (juce::Component& window, std::function<void()> onAnotherStart) override
    {
        m_xQueueWatch = std::make_unique<XQueueWatch> (window);
        m_channel.listen (std::move (onAnotherStart));
    }

    void windowClosing() override { m_xQueueWatch = nullptr; }

    void bringToFront (juce::Component& window) override { window.toFront (true); }

    // logind's inhibitor lock, which the window holds meanwhile (KeepAwake),
    // covers a shutdown; the desktop shows its reason.
    void transferring (juce::Component&, bool) override {}

private:
    std::unique_ptr<XQueueWatch> m_xQueueWatch; // a key press never waits unread
    InstanceChannel m_channel;
};
} // namespace

std::unique_ptr<AppPlatform> AppPlatform::create()
{
    return std::make_unique<LinuxAppPlatform>();
}

// JUCE's own entry, preceded by the display check: without a display the
// program says so and ends before any window, thread or device exists.
int runApplication (int argc, char* argv[], juce::JUCEApplicationBase::CreateInstanceFunction createApplication)
{
    app::ensureStandardStreams();
    if (! app::x11DisplayReachable())
    {
        std::fprintf (stderr, "%s\n", app::noDisplayMessage (std::getenv ("DISPLAY")).c_str());
        return 1;
    }
    // The window does not need the terminal it may have been started from:
    // closing that terminal (SIGHUP) must not cut an update under way.
    std::signal (SIGHUP, SIG_IGN);
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
