#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's runtime for a program without a window (the terminal command, the
// engine's tests and benchmarks): the message thread that serves the device
// link and the hub, kept off every X display.
//
// JUCE connects to an X server as soon as anything asks for the desktop, as
// the hub's constructor does when it sets its look: to the one DISPLAY
// names, else to ":0". Xlib then ends the whole process when that server
// goes away, so a command started from a desktop's terminal and left
// running (tmux, nohup) would die half-way through a transfer at the
// desktop's logout, and a test without a display would die with another
// test's display. Built once, before anything asks for the desktop.
class HeadlessRuntime
{
public:
    HeadlessRuntime();

private:
    juce::ScopedJuceInitialiser_GUI m_runtime;

    JUCE_DECLARE_NON_COPYABLE (HeadlessRuntime)
};
