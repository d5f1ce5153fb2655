#pragma once

namespace app
{
// The desktop's own scale where JUCE reads less of it. JUCE 7 takes the
// integer scale of XSETTINGS (Gdk/WindowScalingFactor) or of the monitor's
// dots per inch; a desktop scaled by a fraction (KDE Plasma at 125 to 175 %)
// says so only in the X resource Xft.dpi, and the window came up at 100 %.
// Where Xft.dpi asks for more than JUCE's scale, the rest becomes JUCE's
// global scale factor. Call once the message manager is up, before the
// window is made.
void honourXftDpi();

// Xft.dpi in a text of X resources (the RESOURCE_MANAGER property: lines
// of "name:\tvalue"); 0 when it says none.
double xftDpiIn (const char* resources);
} // namespace app
