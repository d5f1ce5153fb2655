#pragma once

#include "ui/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// A new main component in a real window on the (virtual) display, at the
// sizes the application gives them, brought to the front (no window manager
// may hand it the focus). The window owns the component.
inline std::unique_ptr<juce::DocumentWindow> showInWindow (const juce::String& title, MainComponent*& mc)
{
    auto window = std::make_unique<juce::DocumentWindow> (title, juce::Colour (234, 234, 234), 0, true);
    mc = new MainComponent();
    mc->setSize (404, 126);
    window->setContentOwned (mc, true);
    window->centreWithSize (406, 154);
    window->setUsingNativeTitleBar (true);
    window->setVisible (true);
    window->toFront (true);
    return window;
}
