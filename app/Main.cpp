#include <juce_gui_basics/juce_gui_basics.h>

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

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

private:
    MainComponent* m_pMainComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

class Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "QDXVemo4UpdateProgram"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String&) override { m_pMainWindow = std::make_unique<MainWindow>(); }
    void shutdown() override                       { m_pMainWindow = nullptr; }

private:
    std::unique_ptr<MainWindow> m_pMainWindow;
};

START_JUCE_APPLICATION (Application)
