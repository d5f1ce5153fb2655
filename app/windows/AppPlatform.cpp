// The application on Windows. JUCE does there what the Linux build adds
// itself: with moreThanOneInstanceAllowed() false, a second start hands its
// command line to the running instance (anotherInstanceStarted) and quits;
// the desktop is always there, and Win32 delivers every key press in turn
// (its repaints may need a hand, below).
// A window program also has no terminal to lose and no standard stream
// whose number a device could take: the device link opens Win32 handles.
#include "app/AppPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>
#include <windows.h>

namespace
{
// JUCE on Windows paints what its components ask to repaint only at the
// next vertical blank of the window's monitor, which it learns from DXGI.
// Where DXGI reports no blanks (Wine on a virtual X display; seen: after its
// first paint the window never changed, although every key reached it), the
// repaints would wait for ever. This stands in for the missing blanks: a
// tick at a display's rate that saw no blank since the last one paints what
// is pending; where blanks come, it does nothing.
class RepaintWithoutBlanks : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    explicit RepaintWithoutBlanks (juce::Component& window) : m_window (window) { startTimerHz (60); }

    ~RepaintWithoutBlanks() override
    {
        stopTimer();
        watch (nullptr);
    }

private:
    void onVBlank() override { m_blankSeen = true; }

    void timerCallback() override
    {
        auto* peer = m_window.getPeer();
        watch (peer);
        if (peer != nullptr && ! std::exchange (m_blankSeen, false))
            peer->performAnyPendingRepaintsNow();
    }

    // The window's peer changes when it switches to the native title bar.
    void watch (juce::ComponentPeer* peer)
    {
        if (peer == m_peer)
            return;
        if (m_peer != nullptr && juce::ComponentPeer::isValidPeer (m_peer))
            m_peer->removeVBlankListener (this);
        m_peer = peer;
        if (m_peer != nullptr)
            m_peer->addVBlankListener (this);
    }

    juce::Component& m_window;
    juce::ComponentPeer* m_peer = nullptr;
    bool m_blankSeen = false;
};

class WindowsAppPlatform : public AppPlatform
{
public:
    // Windows lets only the process the user is working with make another
    // window the foreground one. A start that finds the program running
    // hands over before it has a window: it passes that right on here, so
    // that the running window can come forward.
    WindowsAppPlatform() { AllowSetForegroundWindow (ASFW_ANY); }

    void windowOpened (juce::Component& window, std::function<void()>) override
    {
        m_repaints = std::make_unique<RepaintWithoutBlanks> (window);
    }

    void windowClosing() override { m_repaints.reset(); }

    // JUCE raises the window (BringWindowToTop), which does not make it the
    // foreground window when another program's window is.
    void bringToFront (juce::Component& window) override
    {
        window.toFront (true);
        SetForegroundWindow (static_cast<HWND> (window.getWindowHandle()));
    }

    // Windows asks every top-level window before the session ends
    // (WM_QUERYENDSESSION, which the application answers no to meanwhile,
    // app/Main.cpp) and shows this reason beside the window's name.
    void transferring (juce::Component& window, bool underWay) override
    {
        const auto handle = static_cast<HWND> (window.getWindowHandle());
        if (handle == nullptr)
            return;
        if (underWay)
            ShutdownBlockReasonCreate (handle, L"Updating the controller's firmware: ending now would leave it "
                                               L"needing the update again.");
        else
            ShutdownBlockReasonDestroy (handle);
    }

private:
    std::unique_ptr<RepaintWithoutBlanks> m_repaints;
};
} // namespace

std::unique_ptr<AppPlatform> AppPlatform::create()
{
    return std::make_unique<WindowsAppPlatform>();
}

// JUCE's lock on Windows: a named mutex, which also hands a second start's
// command line to the running instance.
bool AppPlatform::keepsOneInstanceItself()
{
    return false;
}

// JUCE's Windows entry reads the command line from Windows itself.
int runApplication (int, char*[], juce::JUCEApplicationBase::CreateInstanceFunction createApplication)
{
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main();
}
