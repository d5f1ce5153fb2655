#include "hid/HidLocation.h"
#include "hid/windows/HidInterfacePaths.h"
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

// The maker's IDs read from an interface path before any device is opened:
// a foreign device is passed over without one.
TEST (WindowsInterfacePathTest, IdsComeFromThePathInAnyCase)
{
    struct IdsCase
    {
        const char* path;
        bool found;
        int vendor, product;
    };
    const IdsCase cases[] = {
        { "\\\\?\\hid#vid_1209&pid_01a0&mi_00#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}", true, 0x1209, 0x01A0 },
        { "\\\\?\\HID#VID_046D&PID_C52B&MI_02&Col01#8&1fa0c4a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", true, 0x046D, 0xC52B },
        { "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002046d_pid&b342#9&2c2e&0&0000#{4d1e55b2}", false, 0, 0 },
        { "\\\\?\\hid#vid_12g9&pid_01a0#x", false, 0, 0 },
        { "\\\\?\\hid#vid_1209", false, 0, 0 },
        { "", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        int vendor = -1, product = -1;
        EXPECT_EQ (hidIdsFromInterfacePath (c.path, vendor, product), c.found);
        if (c.found)
        {
            EXPECT_EQ (std::make_pair (vendor, product), std::make_pair (c.vendor, c.product));
        }
    }
}

// A controller without a USB location path keeps one name, which --device
// takes, and two such controllers get two.
TEST (WindowsInterfacePathTest, StandInLocationIsStableAndValid)
{
    const std::string one = "HID\\VID_1209&PID_01A0\\7&2A7E3B1&0&0000";
    const std::string two = "HID\\VID_1209&PID_01A0\\7&19F0C2D&0&0000";
    EXPECT_EQ (hidStandInLocation (one), hidStandInLocation (one));
    EXPECT_EQ (hidStandInLocation (one), hidStandInLocation ("hid\\vid_1209&pid_01a0\\7&2a7e3b1&0&0000"));
    EXPECT_NE (hidStandInLocation (one), hidStandInLocation (two));
    for (const auto& id : { one, two, std::string() })
    {
        EXPECT_TRUE (hidLocationValid (hidStandInLocation (id))) << hidStandInLocation (id);
        EXPECT_EQ (hidStandInLocation (id).rfind ("255-", 0), 0u);
    }
}
