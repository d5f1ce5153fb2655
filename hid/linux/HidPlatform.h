#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The platform layer under the HID enumeration functions and HidUtil: one
// manager that matches every hidraw device (libudev), the devices it knows,
// their numeric properties read from sysfs, and report exchange through the
// /dev/hidrawN nodes. Every notification is delivered on the message thread
// through JUCE's LinuxEventLoop; nothing here starts a thread.

struct HidManager;
struct HidDevice;

using HidManagerRef = HidManager*;
using HidDeviceRef = HidDevice*; // borrowed; owned by the manager and by snapshots
using HidDeviceSet = std::vector<std::shared_ptr<HidDevice>>;

// Results of the platform operations. errno values are translated into these
// in one place (hidResultFromErrno) so that callers never look at errno.
enum HidResult : int
{
    kHidSuccess = 0,
    kHidErrorNoAccess,    // EACCES, EPERM
    kHidErrorNoDevice,    // ENOENT, ENODEV, ENXIO, EIO: the device is gone
    kHidErrorBusy,        // EBUSY
    kHidErrorWouldBlock,  // EAGAIN: nothing to read, or no room to write
    kHidErrorShortWrite,  // fewer bytes than the whole report were written
    kHidErrorNoResources, // out of descriptors or memory
    kHidErrorBadArgument, // a null device or buffer, or a device not open
    kHidErrorOther
};

HidResult hidResultFromErrno (int err);
const char* hidResultText (HidResult result);

enum class HidProperty
{
    VendorID,      // from the hid parent's HID_ID
    ProductID,     // from the hid parent's HID_ID
    VersionNumber, // the usb_device parent's bcdDevice
    LocationID,    // the usb_device parent's busnum and devpath
    DeviceNumber   // the usb_device parent's devnum: the address the bus gave it
                   // when it arrived, a new one at every plug-in and restart
};

constexpr int kHidReportTypeInput = 0;

using HidDeviceMatchingCallback = void (*) (void* context, HidResult result, void* sender, HidDeviceRef device);
using HidRemovalCallback = void (*) (void* context, HidResult result, void* sender);
using HidReportCallback = void (*) (void* context, HidResult result, void* sender, int type,
                                    std::uint32_t reportID, std::uint8_t* report, long reportLength);

struct HidPlatform
{
    // A new manager (a libudev context) that matches every hidraw device, or
    // null when libudev cannot be reached. Nothing is watched yet.
    HidManagerRef (*createManager)();

    // Starts watching: creates the udev monitor (group "udev", subsystem
    // "hidraw") before anything is enumerated, so that no arrival is lost
    // between the snapshot and the arrival notification.
    HidResult (*openManager) (HidManagerRef manager);

    // Stops watching, takes the monitor off the event loop and frees the
    // manager. Devices still held by snapshots stay valid; they are closed.
    void (*releaseManager) (HidManagerRef manager);

    // Enumerates the hidraw devices present now. Empty when there are none
    // (the caller then keeps its previous snapshot). The same sysfs device
    // keeps its record, so references compare equal across calls.
    HidDeviceSet (*copyDevices) (HidManagerRef manager);

    // One numeric property, read when the device was first seen. False when
    // the device is null or the attribute is missing or not a number.
    bool (*getProperty) (HidDeviceRef device, HidProperty property, std::int32_t& value);

    // The /dev/hidrawN path of the device, or "" for a null device.
    const char* (*getNodePath) (HidDeviceRef device);

    // Where the device is plugged in, as sysfs names its usb_device: bus,
    // dash, ports from the root hub down ("1-2.3", "1-17"); "" for a null
    // device or one not on USB. Unlike the packed LocationID it keeps every
    // port, so no two devices attached at once share it.
    const char* (*getLocation) (HidDeviceRef device);

    // Sets (or, with a null callback, clears) the notification for every
    // hidraw device that udev reports as added. Delivered only once the
    // manager is scheduled.
    void (*registerDeviceMatchingCallback) (HidManagerRef manager, HidDeviceMatchingCallback callback, void* context);

    // Puts the monitor's descriptor on the message thread's event loop.
    // Doing it twice is harmless. Needs JUCE's message manager to be up.
    void (*scheduleManager) (HidManagerRef manager);

    // Opens the node read-write, non-blocking, close-on-exec. Nothing is
    // delivered until the device is scheduled.
    HidResult (*openDevice) (HidDeviceRef device);

    // Sets (or clears) the removal notification: runs once, on the message
    // thread, on the udev "remove" of the node or when the open node hangs up.
    void (*registerRemovalCallback) (HidDeviceRef device, HidRemovalCallback callback, void* context);

    // Sets (or clears) the input notification: each readable report (one
    // read of at most `size` bytes) is written into `buffer`, then the
    // callback runs with the report's length. All queued reports are drained.
    void (*registerInputReportCallback) (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                         HidReportCallback callback, void* context);

    // Puts the open node's descriptor on the message thread's event loop.
    void (*scheduleDevice) (HidDeviceRef device);

    // Takes the node off the event loop, clears its notifications and closes
    // it. The caller makes sure that no send is still using the device.
    void (*closeDevice) (HidDeviceRef device);

    // Writes report ID 0 followed by the bytes in one write. Success only
    // when the whole report was written. Safe on any thread while the device
    // is open; the caller keeps closeDevice from running at the same time.
    HidResult (*setReport) (HidDeviceRef device, const std::uint8_t* data, std::size_t length);
};

// The backend in use: libudev and /dev/hidraw, unless a replacement is set.
const HidPlatform& hidPlatform();

// The libudev and /dev/hidraw backend itself.
const HidPlatform& hidUdevPlatform();

// Puts another table in place of the backend (null restores it), so that a
// test can make one operation fail as the system would, e.g. an open refused
// with EACCES. Set it only while no HidUtil is registered.
void hidReplacePlatform (const HidPlatform* replacement);
