// The application: one fixed-size, always-on-top window holding the main
// component, one instance at a time.
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/AppPlatform.h"
#include "hid/HidTrace.h"
#include "engine/KeepAwake.h"
#include "ui/MainComponent.h"

#include <cstdio>
#include <utility>

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("QDX-Vemo4 update program", juce::Colour (234, 234, 234), 0, true)
    {
        m_pMainComponent = new MainComponent();
        m_pMainComponent->m_onErrorShown = [] (int errorId) {
            hidtrace::outcome (errorId, "failed");
            writeFailureReport();
        };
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

    MainComponent& content() { return *m_pMainComponent; }

    // A window that becomes active is given the keyboard focus itself, where
    // Return does nothing: the screen's button takes it over at once, before
    // the next key press is read.
    void focusGained (FocusChangeType) override { m_pMainComponent->FocusScreenButton(); }

private:
    // The report's path goes to standard error, for a user who started the
    // window from a terminal; the error screen itself stays as it is.
    static void writeFailureReport()
    {
        const auto report = hidtrace::writeFailureReport();
        static bool warned = false;
        if (! report.path.empty())
            std::fprintf (stderr, "QDXVemo4UpdateProgram: failure report: %s\n", report.path.c_str());
        else if (! std::exchange (warned, true))
            std::fprintf (stderr, "QDXVemo4UpdateProgram: no failure report: %s\n", report.error.c_str());
    }

    MainComponent* m_pMainComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

class Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "QDXVemo4UpdateProgram"; }
    const juce::String getApplicationVersion() override { return QDX_VERSION; }
    // One instance at a time: JUCE's lock, unless the platform keeps it.
    bool moreThanOneInstanceAllowed() override          { return AppPlatform::keepsOneInstanceItself(); }

    void initialise (const juce::String&) override
    {
        startRecording();
        m_pMainWindow = std::make_unique<MainWindow>();
        m_platform->windowOpened (*m_pMainWindow, [this] { anotherInstanceStarted ({}); });
        m_pMainWindow->content().onTransferChange = [this] (bool underWay) { transferring (underWay); };
    }

    // Asked by the system as the session ends (on Windows, WM_QUERYENDSESSION):
    // not while the controller is being written, which would leave it half
    // written. The window's own close stops the transfer first.
    void systemRequestedQuit() override
    {
        if (m_awake == nullptr)
            quit();
    }

    void shutdown() override
    {
        m_platform->windowClosing();
        m_pMainWindow = nullptr;
        hidtrace::stop();
    }

    void anotherInstanceStarted (const juce::String&) override
    {
        if (m_pMainWindow != nullptr && m_pMainWindow->isVisible())
        {
            m_platform->bringToFront (*m_pMainWindow);
            m_pMainWindow->grabKeyboardFocus();
        }
    }

private:
    // Always, for the failure report; --record FILE also keeps the whole
    // session, for a maker's support. A record file that cannot be made is
    // said on standard error and the window records for the report only.
    void startRecording()
    {
        const auto args = getCommandLineParameterArray();
        const int at = args.indexOf ("--record");
        hidtrace::Options options { "QDXVemo4UpdateProgram", QDX_VERSION, {}, {} };
        if (at >= 0 && at + 1 < args.size())
            options.recordPath = args[at + 1].toStdString();
        std::string error;
        if (! hidtrace::start (options, error))
        {
            std::fprintf (stderr, "QDXVemo4UpdateProgram: %s\n", error.c_str());
            options.recordPath.clear();
            hidtrace::start (options, error);
        }
    }

    // From the transfer's start to its end: the machine kept awake, the
    // session kept from ending.
    void transferring (bool underWay)
    {
        m_awake = underWay ? std::make_unique<KeepAwake> ("QDX-Vemo4 Updater") : nullptr;
        m_platform->transferring (*m_pMainWindow, underWay);
    }

    std::unique_ptr<MainWindow> m_pMainWindow;
    std::unique_ptr<KeepAwake> m_awake; // while the controller is being written
    std::unique_ptr<AppPlatform> m_platform = AppPlatform::create();
};

JUCE_CREATE_APPLICATION_DEFINE (Application)

int main (int argc, char* argv[])
{
    return runApplication (argc, argv, &juce_CreateApplication);
}
