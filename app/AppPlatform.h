#pragma once

#include <functional>
#include <memory>

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

// What the application does its own way on each platform: how it starts,
// how a second start reaches the running one, and what its window needs
// from the desktop. One implementation per platform (app/linux/,
// app/windows/); the window and its behaviour (app/Main.cpp) are shared.
class AppPlatform
{
public:
    virtual ~AppPlatform() = default;

    // Made with the application object, before JUCE's own single-instance
    // check runs.
    static std::unique_ptr<AppPlatform> create();

    // True where the platform keeps one instance itself, before JUCE starts
    // (runApplication): JUCE's own lock then stays out of it.
    static bool keepsOneInstanceItself();

    // The window is open. onAnotherStart runs on the message thread each
    // time the program is started again while this one runs.
    virtual void windowOpened (juce::Component& window, std::function<void()> onAnotherStart) = 0;

    // The window is about to be deleted.
    virtual void windowClosing() = 0;

    // Raises the window above the others and makes it the active one, at
    // another start.
    virtual void bringToFront (juce::Component& window) = 0;

    // The controller is being written (or no longer): where the system asks
    // running programs before the session ends, the window says why it must
    // not end now.
    virtual void transferring (juce::Component& window, bool underWay) = 0;
};

// The program's entry: what the platform checks or sets up first, then
// JUCE's application loop with the application that createApplication makes.
int runApplication (int argc, char* argv[], juce::JUCEApplicationBase::CreateInstanceFunction createApplication);
