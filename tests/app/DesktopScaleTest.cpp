#include <gtest/gtest.h>

#include "app/linux/DesktopScale.h"

// Xft.dpi as xrdb leaves it among the X resources, and what is not it.
TEST (DesktopScale, XftDpiReadFromTheResources)
{
    const struct
    {
        const char* resources;
        double dpi;
    } cases[] = {
        { "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0 },
        { "Xft.dpi: 120", 120.0 },
        { "Xcursor.size:\t24\n", 0.0 },
        { "Xft.dpix:\t144\n", 0.0 },
        { "Xft.dpi:\t-96\n", 0.0 },
        { "", 0.0 },
        { nullptr, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (app::xftDpiIn (c.resources), c.dpi) << (c.resources != nullptr ? c.resources : "(none)");
}
