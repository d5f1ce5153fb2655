// The application on Windows. JUCE does there what the Linux build adds
// itself: with moreThanOneInstanceAllowed() false, a second start hands its
// command line to the running instance (anotherInstanceStarted) and quits;
// the desktop is always there, and Win32 delivers every key press in turn.
// A window program also has no terminal to lose and no standard stream
// whose number a device could take: the device link opens Win32 handles.
#include "app/AppPlatform.h"

namespace
{
class WindowsAppPlatform : public AppPlatform
{
public:
    void windowOpened (juce::Component&, std::function<void()>) override {}
    void windowClosing() override {}
};
} // namespace

std::unique_ptr<AppPlatform> AppPlatform::create()
{
    return std::make_unique<WindowsAppPlatform>();
}

// JUCE's Windows entry reads the command line from Windows itself.
int runApplication (int, char*[], juce::JUCEApplicationBase::CreateInstanceFunction createApplication)
{
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main();
}
