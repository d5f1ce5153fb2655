// Reads the desktop's X resources from the root window's RESOURCE_MANAGER property and takes
// Xft.dpi from them. Where that asks for a larger scale than JUCE found on the primary display,
// JUCE's global scale factor makes up the difference.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/linux/DesktopScale.h"

#include <X11/Xatom.h>

namespace
{
constexpr double kUnscaledDpi = 96.0;

// The X resources the desktop set on the root window (as xrdb does), read
// through JUCE's own Xlib entry points.
juce::String rootResources()
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return {};
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // With only-if-exists set, a display where no resources were ever set gives None and so an
    // empty text.
    const ::Atom property = x->xInternAtom (display, "RESOURCE_MANAGER", True);
    if (property == None)
        return {};
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 256 KiB of resources are read.
    const int got = x->xGetWindowProperty (display, x->xDefaultRootWindow (display), property, 0, 1 << 16, False,
                                           XA_STRING, &type, &format, &items, &after, &data);
    juce::String text;
    if (got == Success && data != nullptr && format == 8)
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (items));
    if (data != nullptr)
        x->xFree (data);
    return text;
}
} // namespace

namespace app
{
double xftDpiIn (const char* resources)
{
    juce::StringArray lines;
    lines.addLines (resources != nullptr ? resources : "");
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            return juce::jmax (0.0, line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue());
    return 0.0;
}

void honourXftDpi()
{
    const double wanted = xftDpiIn (rootResources().toRawUTF8()) / kUnscaledDpi;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Example: Xft.dpi 120 wants 1.25, so a display JUCE scales at 1.0 gets a global factor of
    // 1.25, while one at 2.0 is left alone, as is a missing Xft.dpi, which gives 0.
    if (display == nullptr || display->scale <= 0.0 || wanted <= display->scale + 0.01)
        return;
    juce::Desktop::getInstance().setGlobalScaleFactor (static_cast<float> (wanted / display->scale));
}
} // namespace app
