#pragma once

// Holds: HidDevice and HidManager, the records behind the HID manager and
// device references of the Linux backend, and the backend's internals.
//
// The Linux backend: a libudev context enumerates every hidraw device; a
// udev monitor (group "udev", so that udev's rules have run before an
// arrival is heard; subsystem "hidraw") is made in openManager, before the
// first enumeration. Nodes are opened read-write, non-blocking and
// close-on-exec, with an advisory flock that keeps our own programs off a
// controller another one holds. O_NONBLOCK serves the reads only: a hidraw
// write waits for its USB transfer, up to the kernel's 5 s. Every descriptor is watched through JUCE's
// LinuxEventLoop on the message thread; nothing here starts a thread.

#include "hid/HidDeviceRecord.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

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
    bool awaitsUdev = false; // enumerates only the nodes udev has set up
    HidDeviceMatchingCallback matchingCallback = nullptr;
    void* matchingContext = nullptr;
    std::map<std::string, std::shared_ptr<HidDevice>> devices; // by sysfs path
    std::shared_ptr<HidManager> self; // released by releaseManager
};

// errno values translated into results, once for the whole backend.
HidResult hidResultFromErrno (int err);

// What to do about a node refused to the user: the rule installed in one of
// ruleFolders (udev's) is not applied to it yet; or there is none, and the
// installer (its path, or "" when it is not beside the program) makes one.
std::string hidNoAccessHint (const std::vector<std::string>& ruleFolders, const std::string& installer);

// What gives an account that is not the user at the desktop (SSH, a service)
// the controller: a system group, given access by the installer's --group
// (its path, or "" when it is not beside the program).
std::string hidGroupAccessHint (const std::string& installer);

// Tells, on standard error and in words, why a report could not be written
// to the node (the errno of the last try); nothing for a gone device, whose
// removal says it. The one place a write's failure is told.
void hidLogWriteError (const char* nodePath, int err);

// Makes the managers made from now on take udev as running (true: a node
// it has not set up yet is left to its "add" event) or not, whatever the
// system says (nullopt: as it says), so that a test on the faked kernel,
// whose listed nodes all read as not set up, can show it.
void hidAssumeUdevSetsUpNodes (std::optional<bool> assumed);

// The receipt of the monitor's next event. Replaceable so that a test can
// give what the faked kernel never gives: events lost to an overflowing
// socket buffer (ENOBUFS); null restores udev_monitor_receive_device.
using HidMonitorReceive = udev_device* (*) (udev_monitor* monitor);
void hidReplaceMonitorReceive (HidMonitorReceive receive);

// The write(2) of a report to a node. Replaceable so that a test can give
// the kernel's answers that no faked kernel gives (a transfer that times out,
// or fails on the wire); null restores write(2).
using HidNodeWrite = ssize_t (*) (int fd, const void* data, std::size_t size);
void hidReplaceNodeWrite (HidNodeWrite write);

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
