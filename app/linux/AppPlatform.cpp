// The application on a Linux desktop: it needs an X11 display, keeps one
// window per user and tells it of a second start through its own channel,
// takes SIGTERM as its close button, follows a desktop scaled by a fraction,
// and keeps Xlib from holding key presses unread.
#include "app/AppPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/linux/DesktopScale.h"
#include "app/linux/DisplayCheck.h"
#include "app/linux/InstanceChannel.h"
#include "app/linux/InstanceLock.h"
#include "app/linux/StandardStreams.h"
#include "app/linux/WindowSignals.h"
#include "app/linux/XQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class LinuxAppPlatform : public AppPlatform
{
public:
    LinuxAppPlatform() { app::honourXftDpi(); }

    void windowOpened (juce::Component& window, std::function<void()> onAnotherStart) override
    {
        m_xQueueWatch = std::make_unique<XQueueWatch> (window);
        m_channel.listen (std::move (onAnotherStart));
        m_closeOnTerminate = std::make_unique<app::CloseOnTerminate> ([&window] {
            if (auto* documentWindow = dynamic_cast<juce::DocumentWindow*> (&window))
                documentWindow->closeButtonPressed();
        });
    }

    void windowClosing() override
    {
        m_closeOnTerminate = nullptr;
        m_xQueueWatch = nullptr;
    }

    void bringToFront (juce::Component& window) override { window.toFront (true); }

    // logind's inhibitor lock, which the window holds meanwhile (KeepAwake),
    // covers a shutdown; the desktop shows its reason.
    void transferring (juce::Component&, bool) override {}

private:
    std::unique_ptr<XQueueWatch> m_xQueueWatch; // a key press never waits unread
    std::unique_ptr<app::CloseOnTerminate> m_closeOnTerminate;
    InstanceChannel m_channel;
};
} // namespace

std::unique_ptr<AppPlatform> AppPlatform::create()
{
    return std::make_unique<LinuxAppPlatform>();
}

// JUCE's lock is machine-wide and fails open for every user but the first
// (app/linux/InstanceLock.h): the per-user lock taken before JUCE starts
// keeps the one instance instead.
bool AppPlatform::keepsOneInstanceItself()
{
    return true;
}

// JUCE's own entry, preceded by the display check (without a display the
// program says so and ends before any window, thread or device exists) and
// the user's instance lock: a second start hands over to the running window
// and ends.
int runApplication (int argc, char* argv[], juce::JUCEApplicationBase::CreateInstanceFunction createApplication)
{
    app::ensureStandardStreams();
    if (! app::x11DisplayReachable())
    {
        std::fprintf (stderr, "%s\n", app::noDisplayMessage (std::getenv ("DISPLAY")).c_str());
        return 1;
    }
    app::ignoreTerminalSignals();
    InstanceLock lock (InstanceChannel::defaultName);
    const auto start = startAsTheUsersInstance (lock, InstanceChannel::defaultName);
    if (start == InstanceStart::HandedOver)
        return 0;
    if (start == InstanceStart::WithoutLock)
        std::fprintf (stderr, "QDXVemo4UpdateProgram: no instance lock of this user's could be taken "
                              "(in XDG_RUNTIME_DIR, else /tmp/qdxvemo4-%d): another start opens another window\n",
                      (int) ::getuid());
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
