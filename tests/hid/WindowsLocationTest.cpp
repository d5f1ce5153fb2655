#include "hid/HidLocation.h"
#include "hid/windows/HidLocationPaths.h"

#include <gtest/gtest.h>

// Windows' location paths turned into the link's location texts: the ports
// of the USB chain, the bus from the host controller's place on the machine.

namespace
{
const std::vector<std::string> kHosts = { "PCIROOT(0)#PCI(1400)", "PCIROOT(0)#PCI(0D00)" };

struct PathCase
{
    const char* path;
    const char* location; // "" when the path is not a USB place
};

void PrintTo (const PathCase& c, std::ostream* os) { *os << (*c.path != '\0' ? c.path : "(empty)"); }

class WindowsLocationTest : public ::testing::TestWithParam<PathCase> {};

TEST_P (WindowsLocationTest, PathGivesTheLocationText)
{
    UsbPortChain chain;
    const bool parsed = hidParseLocationPath (GetParam().path, chain);
    EXPECT_EQ (parsed ? hidLocationFromChain (chain, kHosts) : std::string(), GetParam().location);
}

INSTANTIATE_TEST_SUITE_P (Paths, WindowsLocationTest, ::testing::Values (
    PathCase { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", "2-2" },          // sorted: 0D00 before 1400
    PathCase { "PCIROOT(0)#PCI(0D00)#USBROOT(0)#USB(2)#USB(3)", "1-2.3" },
    PathCase { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(17)#USB(1)#USBMI(0)", "2-17.1" }, // interface left out
    PathCase { "PCIROOT(0)#PCI(1C00)#USBROOT(0)#USB(4)", "3-4" },          // an unknown host comes last
    PathCase { "PCIROOT(0)#PCI(1400)#USBROOT(0)", "" },                    // the root hub itself
    PathCase { "PCIROOT(0)#PCI(1F02)", "" },                               // not on USB
    PathCase { "USBROOT(0)#USB(2)", "" },                                  // no host controller
    PathCase { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(0)", "" },             // ports count from 1
    PathCase { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(x)", "" },
    PathCase { "", "" }));

// What the link does with the texts: valid, and in port order across hubs
// and host controllers.
TEST (WindowsLocationOrder, TextsAreValidAndSortInPortOrder)
{
    const char* inPortOrder[] = {
        "PCIROOT(0)#PCI(0D00)#USBROOT(0)#USB(2)",
        "PCIROOT(0)#PCI(0D00)#USBROOT(0)#USB(2)#USB(1)",
        "PCIROOT(0)#PCI(0D00)#USBROOT(0)#USB(2)#USB(10)",
        "PCIROOT(0)#PCI(0D00)#USBROOT(0)#USB(3)",
        "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)",
    };
    std::vector<std::string> texts;
    for (const char* path : inPortOrder)
    {
        UsbPortChain chain;
        ASSERT_TRUE (hidParseLocationPath (path, chain)) << path;
        texts.push_back (hidLocationFromChain (chain, kHosts));
        EXPECT_TRUE (hidLocationValid (texts.back())) << texts.back();
    }
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_TRUE (hidLocationBefore (texts[i - 1], texts[i])) << texts[i - 1] << " before " << texts[i];
}
} // namespace
