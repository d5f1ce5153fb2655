#pragma once

#include <string>

// Whether the X11 display the window would open on can be reached. JUCE
// carries on without one and then crashes placing the window on a screen
// that does not exist, so the application asks first, before it creates
// anything.
namespace app
{
bool x11DisplayReachable();

// The one line the application prints when there is no display; names the
// DISPLAY value it tried (or says it is unset).
std::string noDisplayMessage (const char* displayVariable);
}
