/*
 * Tells, before anything is created, whether an X11 display can be opened, by opening and closing
 * one through libX11 loaded at run time. Also words the line printed when it cannot.
 */
#include "app/linux/DisplayCheck.h"

#include <dlfcn.h>

namespace app
{
namespace
{
using OpenDisplay = void* (*) (const char*);
using CloseDisplay = int (*) (void*);
}

// libX11 is opened here as JUCE opens it, at run time, so that the program
// keeps no link-time need of it.
bool x11DisplayReachable()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    // A library without either symbol counts as no display; a null name makes XOpenDisplay use the
    // DISPLAY variable.
    void* display = (open != nullptr && close != nullptr) ? open (nullptr) : nullptr;
    if (display != nullptr)
        close (display);
    dlclose (x11);
    return display != nullptr;
}

std::string noDisplayMessage (const char* displayVariable)
{
    // An empty DISPLAY is reported as not set.
    const std::string where = (displayVariable == nullptr || *displayVariable == '\0')
                                  ? std::string ("DISPLAY is not set")
                                  : "cannot open the display \"" + std::string (displayVariable) + "\"";
    return "QDXVemo4UpdateProgram needs an X11 display (XWayland on a Wayland desktop): " + where + ".";
}
}
