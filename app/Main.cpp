// The application: one fixed-size, always-on-top window holding the main
// component, one instance at a time.
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/DisplayCheck.h"
#include "app/SingleInstance.h"
#include "app/StandardStreams.h"
#include "app/XQueueWatch.h"
#include "ui/MainComponent.h"

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("QDX-Vemo4 update program", juce::Colour (234, 234, 234), 0, true)
    {
        m_pMainComponent = new MainComponent();
        m_pMainComponent->setSize (404, 126);
        setContentOwned (m_pMainComponent, true);
        setResizable (false, false);
        centreWithSize (getContentComponent()->getWidth() + 2,
                        getContentComponent()->getHeight() + getTitleBarHeight() + 2);
        setAlwaysOnTop (true);
        setUsingNativeTitleBar (true);
        setVisible (true);
    }

    void closeButtonPressed() override { m_pMainComponent->QuitSequence(); }

    // A window that becomes active is given the keyboard focus itself, where
    // Return does nothing: the screen's button takes it over at once, before
    // the next key press is read.
    void focusGained (FocusChangeType) override { m_pMainComponent->FocusScreenButton(); }

private:
    MainComponent* m_pMainComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

class Application : public juce::JUCEApplication
{
public:
    Application()
    {
        // JUCE's lock stops a second start before initialise, and on Linux
        // never tells the running instance; our own channel does.
        InstanceChannel::notifyRunning();
    }

    const juce::String getApplicationName() override    { return "QDXVemo4UpdateProgram"; }
    const juce::String getApplicationVersion() override { return QDX_VERSION; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String&) override
    {
        m_pMainWindow = std::make_unique<MainWindow>();
        m_xQueueWatch = std::make_unique<XQueueWatch> (*m_pMainWindow);
        m_channel.listen ([this] { anotherInstanceStarted ({}); });
    }

    void shutdown() override
    {
        m_xQueueWatch = nullptr;
        m_pMainWindow = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override
    {
        if (m_pMainWindow != nullptr && m_pMainWindow->isVisible())
        {
            m_pMainWindow->toFront (true);
            m_pMainWindow->grabKeyboardFocus();
        }
    }

private:
    std::unique_ptr<MainWindow> m_pMainWindow;
    std::unique_ptr<XQueueWatch> m_xQueueWatch; // a key press never waits unread
    InstanceChannel m_channel;
};

JUCE_CREATE_APPLICATION_DEFINE (Application)

// JUCE's own entry, preceded by the display check: without a display the
// program says so and ends before any window, thread or device exists.
int main (int argc, char* argv[])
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
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
