#pragma once

#include <juce_events/juce_events.h>

// JUCE installs its own X error handlers only in a standalone application.
// On a bare virtual display (no window manager) some atoms it asks for do not
// exist yet; Xlib's default handler would end the test process there, JUCE's
// own one, as in the application, carries on. A test with real windows
// includes this header.
inline const bool kActAsStandaloneApp = [] {
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
