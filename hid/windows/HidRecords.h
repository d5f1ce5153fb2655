#pragma once

// Holds: HidDevice and HidManager, the records behind the HID manager and
// device references of the Windows backend, and the backend's internals.
//
// The Windows backend: SetupAPI lists the interfaces of the HID class;
// hid.dll gives vendor, product, version and report sizes; cfgmgr32 the USB
// port chain. Arrivals and removals come as WM_DEVICECHANGE to a
// message-only window that the message thread owns, so they are delivered
// there without a hand-over. Reports are read by one thread per open device
// (overlapped reads, so that closing can cancel one) and handed to the
// message thread in order; writes are overlapped with a time-out.

#include "hid/HidDeviceRecord.h"
#include "hid/windows/HidPlugInNumbers.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Reports read but not yet delivered on the message thread. The reader waits
// while it is full, so a device that floods reports cannot fill the message
// queue; the system's own HID buffer then holds the rest, as it would for
// any program that reads slowly.
struct HidReportQueue
{
    static constexpr std::size_t kCapacity = 256;
    std::mutex lock;
    std::condition_variable room;
    std::deque<std::vector<std::uint8_t>> reports;
    bool deliveryPosted = false; // one message on its way at a time
    bool stopping = false;
};

struct HidDevice : HidDeviceRecord, std::enable_shared_from_this<HidDevice>
{
    std::wstring interfacePath; // as SetupAPI gives it
    std::string key;            // the path in lower case: Windows' names ignore case
    std::string pathText;       // for messages

    // Written on the message thread, read by setReport on the update thread.
    std::atomic<HANDLE> handle { INVALID_HANDLE_VALUE };
    HANDLE ownerLock = nullptr;     // the named mutex our programs share
    std::wstring ownerLockName;
    std::size_t inputSize = 0;      // report ID byte included
    std::size_t outputSize = 0;     // report ID byte included
    std::mutex writeLock;           // one write at a time on the write event
    HANDLE writeEvent = nullptr;
    HANDLE stopEvent = nullptr;     // ends the reader
    std::thread reader;
    std::shared_ptr<HidReportQueue> queue;
    std::uint64_t openCount = 0;    // tells a delivery posted for an earlier open

    bool scheduled = false;
};

struct HidManager
{
    HWND window = nullptr;          // the message-only window, made by openManager
    HANDLE notification = nullptr;  // its registration for HID interfaces
    bool scheduled = false;
    std::vector<std::wstring> arrivedBeforeSchedule; // told once scheduled
    HidDeviceMatchingCallback matchingCallback = nullptr;
    void* matchingContext = nullptr;
    std::map<std::string, std::shared_ptr<HidDevice>> devices; // by key
    std::optional<std::pair<int, int>> only; // vendor and product matched (matchOnly)
    std::shared_ptr<HidManager> self; // released by releaseManager
};

// GetLastError values translated into results, once for the whole backend.
HidResult hidResultFromWinError (DWORD error);

// The key of an interface path (lower case, UTF-8).
std::string hidPathKey (const std::wstring& path);

// Builds a record for a HID interface: properties and location read now.
// Null when the interface cannot be queried at all.
std::shared_ptr<HidDevice> hidMakeDeviceRecord (const std::wstring& interfacePath, DWORD devInst);

// The HID interfaces present now, with their device instances. Interfaces
// no longer listed lose their plug-in number (HidProperty::DeviceNumber).
std::vector<std::pair<std::wstring, DWORD>> hidListInterfaces();

// The plug-in numbers of the interfaces (HidProperty::DeviceNumber),
// told of each listing, arrival and removal.
HidPlugInNumbers& hidPlugInNumbers();

// Delivers the device's removal notification if it has not run yet.
void hidDeliverRemoval (HidDevice& device);

// The device-level operations (HidNode.cpp).
HidResult hidOpenDevice (HidDeviceRef device);
void hidScheduleDevice (HidDeviceRef device);
void hidCloseDevice (HidDeviceRef device);
HidResult hidSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length);
void hidRegisterRemovalCallback (HidDeviceRef device, HidRemovalCallback callback, void* context);
void hidRegisterInputReportCallback (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                     HidReportCallback callback, void* context);
