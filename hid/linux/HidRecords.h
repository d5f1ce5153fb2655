#pragma once

// Holds: HidDevice and HidManager, the records behind the HID manager and
// device references of the Linux backend, and the backend's internals.
//
// The Linux backend: a libudev context enumerates every hidraw device; a
// udev monitor (group "udev", so that udev's rules have run before an
// arrival is heard; subsystem "hidraw") is made in openManager, before the
// first enumeration. Nodes are opened read-write, non-blocking and
// close-on-exec, with an advisory flock that keeps our own programs off a
// controller another one holds. Every descriptor is watched through JUCE's
// LinuxEventLoop on the message thread; nothing here starts a thread.

#include "hid/HidDeviceRecord.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>

struct udev;
struct udev_device;
struct udev_monitor;

// What the backend keeps per hidraw device. Owned through shared pointers by
// the manager (while udev lists the device) and by snapshots; the event loop
// callbacks hold only weak pointers, so a record freed meanwhile is noticed.
struct HidDevice : HidDeviceRecord, std::enable_shared_from_this<HidDevice>
{
    std::string sysPath;
    std::string nodePath;

    // Written on the message thread, read by setReport on the update thread.
    std::atomic<int> fd { -1 };
    bool scheduled = false; // the descriptor is on the event loop
};

struct HidManager
{
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    bool scheduled = false;
    HidDeviceMatchingCallback matchingCallback = nullptr;
    void* matchingContext = nullptr;
    std::map<std::string, std::shared_ptr<HidDevice>> devices; // by sysfs path
    std::shared_ptr<HidManager> self; // released by releaseManager
};

// errno values translated into results, once for the whole backend.
HidResult hidResultFromErrno (int err);

// Builds a record from a udev hidraw device, reading its properties from
// the sysfs parents. Null when the device has no node.
std::shared_ptr<HidDevice> hidMakeDeviceRecord (udev_device* hidraw);

// Parsers of the sysfs texts, exposed for the property reader only.
bool hidParseHidId (const char* text, std::int32_t& vendor, std::int32_t& product);
bool hidParseLocation (const char* busnum, const char* devpath, std::int32_t& location);
bool hidParseHex (const char* text, std::int32_t& value);
// The location text ("1-2.3") of a usb_device's busnum and devpath; "" when
// they do not make one.
std::string hidLocationText (const char* busnum, const char* devpath);

// Delivers the device's removal notification if it has not run yet.
void hidDeliverRemoval (HidDevice& device);

// The node-level operations (HidNode.cpp).
HidResult hidOpenDevice (HidDeviceRef device);
void hidScheduleDevice (HidDeviceRef device);
void hidCloseDevice (HidDeviceRef device);
HidResult hidSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length);
void hidRegisterRemovalCallback (HidDeviceRef device, HidRemovalCallback callback, void* context);
void hidRegisterInputReportCallback (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                     HidReportCallback callback, void* context);
