#include "HidTestBench.h"

#include "hid/HidEnum.h"
#include "hid/HidLocation.h"
#include "hid/HidUtil.h"
#include "hid/linux/HidRecords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <libudev.h>
#include <optional>
#include <unistd.h>

namespace
{
constexpr int kForeignVendor = 0x046D;
constexpr int kForeignProduct = 0xC31C;

struct Seen
{
    long location, vendor, product, version;
    bool operator== (const Seen& o) const
    {
        return location == o.location && vendor == o.vendor && product == o.product && version == o.version;
    }
};

std::ostream& operator<< (std::ostream& os, const Seen& s)
{
    return os << std::hex << "{loc " << s.location << " vid " << s.vendor << " pid " << s.product << " ver "
              << s.version << "}";
}

std::vector<Seen> walkSnapshot()
{
    std::vector<Seen> seen;
    for (HidDeviceRef d = HIDGetFirstDevice(); d != nullptr; d = HIDGetNextDevice (d))
        seen.push_back ({ IOHIDDevice_GetLocationID (d), IOHIDDevice_GetVendorID (d), IOHIDDevice_GetProductID (d),
                          IOHIDDevice_GetVersionNumber (d) });
    return seen;
}

std::vector<HidDeviceRef> snapshotRefs()
{
    std::vector<HidDeviceRef> refs;
    for (HidDeviceRef d = HIDGetFirstDevice(); d != nullptr; d = HIDGetNextDevice (d))
        refs.push_back (d);
    return refs;
}
} // namespace

// Plugged in an order unlike the location order, on two buses, with
// devices of another maker and of another product in between.
TEST_F (HidLinkTest, SnapshotHoldsEveryHidDeviceSortedByLocation)
{
    bus.plugController (device, at (1, "3", 0x0100));
    bus.plugForeign (at (2, "1", 0x0110, kForeignVendor, kForeignProduct));
    bus.plugForeign (at (1, "1", 0x0120, kMakerVendorId, 0x01A1));
    bus.plugController (other, at (1, "1.2", 0x0200));

    HidUtil util;
    ASSERT_TRUE (util.initialize (&log, kQdxVemo4DeviceType));
    const std::vector<Seen> expected {
        { 0x01100000, kMakerVendorId, 0x01A1, 0x0120 },
        { 0x01120000, kMakerVendorId, kQdxVemo4ProductId, 0x0200 },
        { 0x01300000, kMakerVendorId, kQdxVemo4ProductId, 0x0100 },
        { 0x02100000, kForeignVendor, kForeignProduct, 0x0110 },
    };
    EXPECT_EQ (walkSnapshot(), expected);

    // A later build reuses the manager and still sees every device.
    HidManagerRef manager = gIOHIDManagerRef;
    EXPECT_TRUE (HIDBuildDeviceList (0, 0));
    EXPECT_EQ (gIOHIDManagerRef, manager);
    EXPECT_EQ (walkSnapshot(), expected);
}

TEST_F (HidLinkTest, WalkCursorFollowsTheDeviceAskedFor)
{
    bus.plugController (device, at (1, "1"));
    bus.plugController (other, at (1, "2"));
    bus.plugForeign (at (1, "3", 0x0100, kForeignVendor, kForeignProduct));
    HidUtil util;
    ASSERT_TRUE (util.initialize (&log, kQdxVemo4DeviceType));
    const auto refs = snapshotRefs();
    ASSERT_EQ (refs.size(), 3u);

    HidDevice stranger;
    EXPECT_EQ (HIDGetFirstDevice(), refs[0]);
    EXPECT_EQ (HIDGetNextDevice (&stranger), nullptr);
    EXPECT_EQ (gDeviceIndex, -1);
    EXPECT_EQ (HIDGetNextDevice (refs[0]), nullptr) << "a lost cursor stays lost";
    EXPECT_EQ (HIDGetNextDevice (nullptr), nullptr);

    EXPECT_EQ (HIDGetFirstDevice(), refs[0]);
    EXPECT_EQ (HIDGetNextDevice (refs[0]), refs[1]); // the device at the cursor
    EXPECT_EQ (HIDGetNextDevice (refs[2]), nullptr);  // found further on: past the end
    EXPECT_EQ (gDeviceIndex, 3);
    EXPECT_EQ (HIDGetNextDevice (refs[1]), nullptr) << "a cursor past the end stays there";
    EXPECT_EQ (gDeviceIndex, 3);

    EXPECT_EQ (HIDGetFirstDevice(), refs[0]);
    EXPECT_EQ (HIDGetNextDevice (refs[1]), refs[2]); // found by searching from the start
    EXPECT_EQ (gDeviceIndex, 2);
}

TEST_F (HidLinkTest, RebuildWithoutDevicesKeepsThePreviousSnapshot)
{
    HidUtil util;
    ASSERT_TRUE (util.initialize (&log, kQdxVemo4DeviceType));
    EXPECT_EQ (gDeviceCFArrayRef, nullptr) << "nothing plugged, no snapshot";
    EXPECT_EQ (HIDGetFirstDevice(), nullptr);

    const int a = bus.plugController (device, at (1, "1"));
    const int b = bus.plugForeign (at (1, "2", 0x0100, kForeignVendor, kForeignProduct));
    HIDRebuildDevices();
    const auto before = snapshotRefs();
    ASSERT_EQ (before.size(), 2u);

    bus.unplug (a);
    bus.unplug (b);
    HIDRebuildDevices();
    EXPECT_EQ (snapshotRefs(), before);

    HIDReleaseDeviceList();
    EXPECT_EQ (gDeviceCFArrayRef, nullptr);
    HIDRebuildDevices();
    EXPECT_EQ (HIDGetFirstDevice(), nullptr);
    EXPECT_EQ (HIDGetNextDevice (before[0]), nullptr);
}

TEST_F (HidLinkTest, PropertiesAreZeroForANullDevice)
{
    EXPECT_EQ (IOHIDDevice_GetVendorID (nullptr), 0);
    EXPECT_EQ (IOHIDDevice_GetProductID (nullptr), 0);
    EXPECT_EQ (IOHIDDevice_GetVersionNumber (nullptr), 0);
    EXPECT_EQ (IOHIDDevice_GetLocationID (nullptr), 0);
    EXPECT_EQ (hidDeviceLocation (nullptr), "");
    EXPECT_EQ (hidDeviceNumber (nullptr), 0);
}

// Plugged in again at the same place: the same location, a new device number.
TEST_F (HidLinkTest, EachPlugInAtAPlaceHasItsOwnDeviceNumber)
{
    const int id = bus.plugController (device, at (1, "17", 0x0100));
    auto seen = [] {
        const auto attached = HidUtil::attachedControllers (kQdxVemo4DeviceType);
        return attached.size() == 1 ? attached.front() : HidUtil::Attached {};
    };
    const HidUtil::Attached before = seen();
    EXPECT_EQ (before.location, "1-17");
    EXPECT_GT (before.deviceNumber, 0);
    bus.unplug (id);
    bus.plugAgain (id);
    const HidUtil::Attached after = seen();
    EXPECT_EQ (after.location, "1-17");
    EXPECT_NE (after.deviceNumber, before.deviceNumber);
}

namespace
{
struct DamagedAttribute
{
    const char* attribute;
    std::optional<std::string> content; // none: the file is removed
    long (*reader) (HidDeviceRef);
    long expected;
};

const DamagedAttribute damagedAttributes[] = {
    { "bcdDevice", std::nullopt, IOHIDDevice_GetVersionNumber, 0 },
    { "bcdDevice", "zz\n", IOHIDDevice_GetVersionNumber, 0 },
    { "bcdDevice", "ffffffff\n", IOHIDDevice_GetVersionNumber, 0xFFFFFFFFL }, // upper half stays 0
    { "busnum", std::nullopt, IOHIDDevice_GetLocationID, 0 },
    { "devpath", "2.x\n", IOHIDDevice_GetLocationID, 0 },
    { "devpath", "2.4\n", IOHIDDevice_GetLocationID, 0x01240000 },
};
} // namespace

// The attributes of the usb_device parent changed on the faked sysfs before
// the device is first seen: missing, or not a number.
TEST_F (HidLinkTest, DamagedAttributesReadAsZero)
{
    for (const auto& c : damagedAttributes)
    {
        SCOPED_TRACE (std::string (c.attribute) + " = " + c.content.value_or ("(missing)"));
        const int id = bus.plugController (device, at (1, "2"));
        const std::string file = bus.usbSysPath (id) + "/" + c.attribute;
        if (c.content)
            writeFaked (file, *c.content);
        else
            ASSERT_EQ (::unlink (faked (file).c_str()), 0);
        {
            HidUtil util;
            ASSERT_TRUE (util.initialize (&log, kQdxVemo4DeviceType));
            ASSERT_NE (HIDGetFirstDevice(), nullptr);
            EXPECT_EQ (c.reader (HIDGetFirstDevice()), c.expected);
            EXPECT_EQ (IOHIDDevice_GetVendorID (HIDGetFirstDevice()), kMakerVendorId) << "other properties intact";
        }
        bus.unplug (id);
    }
}

namespace
{
struct PackedLocation
{
    const char* busnum;
    const char* devpath;
    bool ok;
    std::uint32_t location;
};

const PackedLocation packedLocations[] = {
    { "1", "2.4", true, 0x01240000 },
    { "3", "1", true, 0x03100000 },
    { "2\n", "1.2.3.4.5.6\n", true, 0x02123456 },
    { "1", "1.2.3.4.5.6.7", true, 0x01123456 }, // deeper than six ports: the first six
    { "1", "12", true, 0x01C00000 },            // one hexadecimal digit per port
    { "1", "", false, 0 },
    { "1", "2..4", false, 0 },
    { "x", "1", false, 0 },
    { nullptr, "1", false, 0 },
};
} // namespace

TEST (HidLocation, BusAndPortsMakeTheLocationId)
{
    for (const auto& c : packedLocations)
    {
        SCOPED_TRACE (std::string (c.busnum ? c.busnum : "(null)") + " / " + c.devpath);
        std::int32_t location = 0;
        EXPECT_EQ (hidParseLocation (c.busnum, c.devpath, location), c.ok);
        if (c.ok)
        {
            EXPECT_EQ (static_cast<std::uint32_t> (location), c.location);
        }
    }
}

TEST (HidLocation, HidIdGivesVendorAndProduct)
{
    std::int32_t vendor = 0, product = 0;
    EXPECT_TRUE (hidParseHidId ("0003:00001209:000001A0", vendor, product));
    EXPECT_EQ (vendor, 0x1209);
    EXPECT_EQ (product, 0x01A0);
    EXPECT_FALSE (hidParseHidId ("0003:00001209", vendor, product));
    EXPECT_FALSE (hidParseHidId ("0003:00001209:000001A0x", vendor, product));
    EXPECT_FALSE (hidParseHidId (nullptr, vendor, product));
}

namespace
{
struct LocationText
{
    const char* busnum;
    const char* devpath;
    const char* text; // "" when they make no location
};

const LocationText locationTexts[] = {
    { "1\n", "2.4\n", "1-2.4" },
    { "1", "17", "1-17" },
    { "3", "1.16.2", "3-1.16.2" },
    { "1", "1.2.3.4.5.6.7", "1-1.2.3.4.5.6.7" },
    { "1", "1.2.3.4.5.6.7.8", "" }, // deeper than USB goes
    { "1", "0", "" },
    { "1", "2..4", "" },
    { "1", "", "" },
    { "x", "1", "" },
    { nullptr, "1", "" },
    { "1", nullptr, "" },
};
} // namespace

// The text keeps every port: the packed LocationID has one hexadecimal digit
// per port, so ports above 15 would alias others there.
TEST (HidLocation, TextOfBusnumAndDevpath)
{
    for (const auto& c : locationTexts)
    {
        SCOPED_TRACE (std::string (c.busnum ? c.busnum : "(null)") + " / " + (c.devpath ? c.devpath : "(null)"));
        EXPECT_EQ (hidLocationText (c.busnum, c.devpath), c.text);
    }
}

TEST (HidLocation, ValidTexts)
{
    for (const char* text : { "1-2", "1-2.4", "12-17", "2-1.2.3.4.5.6.7", "1-255" })
        EXPECT_TRUE (hidLocationValid (text)) << text;
    for (const char* text : { "", "1", "1-", "-2", "1-0", "1-02", "01-2", "1-2.", "1-2..3", "1-2.3.4.5.6.7.8.9", "1-1000",
                              "usb7", "1-2 ", "1:2" })
        EXPECT_FALSE (hidLocationValid (text)) << text;
}

// Port by port as numbers, not as text: "1-3" before "1-17".
TEST (HidLocation, BusOrder)
{
    std::vector<std::string> places { "2-1", "1-17", "1-3.1", "1-3", "1-1", "1-16.2", "1-2.10", "1-2.9" };
    std::sort (places.begin(), places.end(), hidLocationBefore);
    const std::vector<std::string> expected { "1-1", "1-2.9", "1-2.10", "1-3", "1-3.1", "1-16.2", "1-17", "2-1" };
    EXPECT_EQ (places, expected);
}

// Where udev runs, a node listed before udev has set it up (between the
// kernel's node and udev's rules, its access perhaps still root-only) is
// neither listed nor opened, so never refused: its event, sent once the rules
// have run, brings it. The faked kernel's listed nodes all read as not set up.
TEST_F (HidLinkTest, NodeUdevHasNotSetUpComesWithItsEvent)
{
    struct UdevRuns
    {
        UdevRuns() { hidAssumeUdevSetsUpNodes (true); }
        ~UdevRuns() { hidAssumeUdevSetsUpNodes (std::nullopt); }
    } udevRuns;
    const int id = bus.plugController (device, at (1, "2"));
    EXPECT_TRUE (HidUtil::attachedControllers (kQdxVemo4DeviceType).empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    EXPECT_EQ (ctrl.openFailure(), 0);

    bus.announceChange (id);
    const bool adopted = waitFor ("matching");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << "nothing refused, nothing told";
    ASSERT_TRUE (adopted);
    EXPECT_TRUE (send (request (0xF0, 0x00)));
    EXPECT_TRUE (bus.waitForRequests (id, 1, 5000));
}

namespace
{
// The kernel's socket buffer overflowing: the next event is dropped, and
// the receipt says ENOBUFS, as the monitor's recvmsg does after a drop.
std::atomic<int> gEventsToLose { 0 };

udev_device* losingReceive (udev_monitor* monitor)
{
    if (gEventsToLose.load() == 0)
        return udev_monitor_receive_device (monitor);
    if (udev_device* lost = udev_monitor_receive_device (monitor))
    {
        udev_device_unref (lost);
        --gEventsToLose;
    }
    errno = ENOBUFS;
    return nullptr;
}
} // namespace

// A controller whose arrival was lost to an overflowing monitor (a bench
// plugging many at once) is found all the same: the link lists the bus
// again, in the window as in the command, which both hear arrivals through it.
TEST_F (HidLinkTest, ArrivalLostToAnOverflowIsFoundByListingTheBusAgain)
{
    struct LosingMonitor
    {
        LosingMonitor() { hidReplaceMonitorReceive (losingReceive); }
        ~LosingMonitor() { hidReplaceMonitorReceive (nullptr); }
    } losing;
    EXPECT_FALSE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    gEventsToLose = 1;
    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (waitFor ("matching"));
    EXPECT_EQ (gEventsToLose.load(), 0) << "its event was not lost";
    EXPECT_TRUE (send (request (0xF0, 0x00)));
    EXPECT_TRUE (bus.waitForRequests (id, 1, 5000));
}
