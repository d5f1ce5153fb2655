#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The seam between the device link (HidEnum, HidUtil, HidCtrl) and the
// operating system: a table of operations that one backend per platform
// fills in (hid/linux/: libudev and /dev/hidraw; hid/windows/: SetupAPI,
// hid.dll and cfgmgr32). Nothing above this header knows which one runs.
//
// What a backend must do, whatever the system (a new platform is one more
// folder under hid/ that defines hidSystemPlatform(), hidAccessHint(HidResult) and
// hidAccountAccessHint(HidResult)):
//  - Define its own HidManager and HidDevice records. Device references are
//    borrowed pointers to records the backend keeps alive while the system
//    lists the device and while any HidDeviceSet holds them; the same device
//    must give the same record across enumerations, so references compare
//    equal.
//  - Deliver every notification (arrival, removal, input report) on the JUCE
//    message thread, never on a system thread: the device link and the
//    update sequence rely on that to need no locks. Start no notification
//    before the matching schedule call.
//  - Translate its system's error codes once, into HidResult, so that no
//    caller looks at errno or GetLastError. A device that is gone is
//    kHidErrorNoDevice and also ends in the removal notification; access
//    refused and another process's hold are kHidErrorNoAccess and
//    kHidErrorBusy (shown as ERR_NO_ACCESS).
//  - Open a device for reading and writing without locking other programs
//    out, but let only one of our own programs hold a controller at a time
//    (the window and a terminal command writing one controller at once
//    would leave it half-written): the second open is kHidErrorBusy.
//  - Exchange 64-byte reports without a report ID on the controller's side;
//    on the system's side report ID 0 goes first where the system wants one.
//  - Read the vendor, product and version numbers, and a location text that
//    names the USB port chain and sorts in port order (HidLocation.h).

struct HidManager;
struct HidDevice;

using HidManagerRef = HidManager*;
using HidDeviceRef = HidDevice*; // borrowed; owned by the manager and by snapshots
using HidDeviceSet = std::vector<std::shared_ptr<HidDevice>>;

// Results of the platform operations, the system's own error codes
// translated by the backend in one place.
enum HidResult : int
{
    kHidSuccess = 0,
    kHidErrorNoAccess,    // the system refused access to the device
    kHidErrorNoDevice,    // the device is gone
    kHidErrorBusy,        // another program (of ours, or exclusive) holds it
    kHidErrorWouldBlock,  // nothing to read, or no room to write
    kHidErrorShortWrite,  // fewer bytes than the whole report were written
    kHidErrorNoResources, // out of handles or memory
    kHidErrorBadArgument, // a null device or buffer, or a device not open
    kHidErrorTimedOut,    // the controller did not take the report in time
    kHidErrorTransfer,    // the transfer to the controller failed on the wire
    kHidErrorOther
};

// The longest a setReport may take: a hidraw write waits for the USB
// transfer up to the Linux kernel's 5 s, whatever O_NONBLOCK says, and one
// that timed out is tried once more. Whoever stops a sending thread waits
// longer than this, so that a write is never cut off in the middle.
constexpr int kHidLongestSendMs = 2 * 5000;

const char* hidResultText (HidResult result);

enum class HidProperty
{
    VendorID,
    ProductID,
    VersionNumber, // the USB device's bcdDevice
    LocationID,    // the USB port chain packed one hexadecimal digit per port
    DeviceNumber   // tells one plug-in at a location from the next (a new
                   // value at every plug-in and restart)
};

constexpr int kHidReportTypeInput = 0;

using HidDeviceMatchingCallback = void (*) (void* context, HidResult result, void* sender, HidDeviceRef device);
using HidRemovalCallback = void (*) (void* context, HidResult result, void* sender);
using HidReportCallback = void (*) (void* context, HidResult result, void* sender, int type,
                                    std::uint32_t reportID, std::uint8_t* report, long reportLength);

struct HidPlatform
{
    // A new manager that matches every HID device, or null when the system's
    // device list cannot be reached. Nothing is watched yet.
    HidManagerRef (*createManager)();

    // Starts watching for arrivals and removals before anything is
    // enumerated, so that no arrival is lost between the snapshot and the
    // arrival notification.
    HidResult (*openManager) (HidManagerRef manager);

    // Stops watching and frees the manager. Devices still held by snapshots
    // stay valid; they are closed.
    void (*releaseManager) (HidManagerRef manager);

    // Enumerates the HID devices present now. Empty when there are none
    // (the caller then keeps its previous snapshot).
    HidDeviceSet (*copyDevices) (HidManagerRef manager);

    // One numeric property, read when the device was first seen. False when
    // the device is null or the property is unknown.
    bool (*getProperty) (HidDeviceRef device, HidProperty property, std::int32_t& value);

    // The system's name for the device (a node or interface path), for
    // messages; "" for a null device.
    const char* (*getNodePath) (HidDeviceRef device);

    // Where the device is plugged in: bus, dash, ports from the root hub
    // down ("1-2.3", "1-17"); "" for a null device or one not on USB. Unlike
    // the packed LocationID it keeps every port, so no two devices attached
    // at once share it.
    const char* (*getLocation) (HidDeviceRef device);

    // Sets (or, with a null callback, clears) the notification for every
    // HID device that arrives, or whose access may have changed. Delivered
    // only once the manager is scheduled.
    void (*registerDeviceMatchingCallback) (HidManagerRef manager, HidDeviceMatchingCallback callback, void* context);

    // Starts delivering the manager's notifications on the message thread.
    // Doing it twice is harmless. Needs JUCE's message manager to be up.
    void (*scheduleManager) (HidManagerRef manager);

    // Opens the device for reports (see above on sharing). Nothing is
    // delivered until the device is scheduled.
    HidResult (*openDevice) (HidDeviceRef device);

    // Sets (or clears) the removal notification: runs once, on the message
    // thread, when the system reports the device gone or its open handle
    // fails as a gone device does.
    void (*registerRemovalCallback) (HidDeviceRef device, HidRemovalCallback callback, void* context);

    // Sets (or clears) the input notification: each report read (at most
    // `size` bytes, no report ID) is written into `buffer`, then the
    // callback runs with the report's length. All queued reports are drained.
    void (*registerInputReportCallback) (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                         HidReportCallback callback, void* context);

    // Starts delivering the open device's reports on the message thread.
    void (*scheduleDevice) (HidDeviceRef device);

    // Stops delivery, clears the notifications and closes the device. The
    // caller makes sure that no send is still using the device.
    void (*closeDevice) (HidDeviceRef device);

    // Sends one output report (report ID 0, then the bytes). Success only
    // when the whole report went out. Safe on any thread while the device is
    // open and returns within kHidLongestSendMs; the caller keeps closeDevice
    // from running at the same time.
    HidResult (*setReport) (HidDeviceRef device, const std::uint8_t* data, std::size_t length);

    // Narrows the manager to the devices of this vendor and product: the
    // others are neither enumerated nor told as arrivals, and where the
    // system names a device's IDs without opening it (Windows' interface
    // path), they are never opened nor asked anything, so that another
    // program's device that answers slowly cannot hold up the listing.
    // May be null: every device is then listed and the link filters.
    void (*matchOnly) (HidManagerRef manager, std::int32_t vendorId, std::int32_t productId) = nullptr;
};

// The backend in use: the system's, unless a replacement is set.
const HidPlatform& hidPlatform();

// The system's backend itself (defined in the platform's folder).
const HidPlatform& hidSystemPlatform();

// What the user can do about a controller the system refused to open (the
// backend's translation of the refusal), for the message that names it
// (defined in the platform's folder).
const char* hidAccessHint (HidResult refusal);

// The same for a program that any account may run (the command, over SSH or
// as a service), beside the refusal in its result; "" when there is nothing
// to add (defined in the platform's folder).
const char* hidAccountAccessHint (HidResult refusal);

// Puts another table in place of the backend (null restores it), so that a
// test can make one operation fail as the system would, or plug in a device
// that lives in the test's own process. Set it only while no HidUtil is
// registered.
void hidReplacePlatform (const HidPlatform* replacement);
