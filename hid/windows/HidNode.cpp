#include "hid/windows/HidRecords.h"

#include <juce_events/juce_events.h>

// hid.dll's header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cwctype>
#include <set>
#include <utility>

// Report exchange with an open HID interface. A reader thread per open
// device waits on overlapped reads and queues what it reads; the message
// thread takes the queue and runs the callbacks. Writes may come from the
// update thread.

namespace
{
// As long as a write may take before the device counts as not taking it:
// 5 s, as Linux's HID driver waits for an output report. A controller busy
// erasing a block may take its output reports late; 1 s failed it on Windows
// alone.
constexpr DWORD kWriteTimeoutMs = 5000;
// Bounds one delivery so that a device flooding reports cannot starve the
// message thread; the rest follows in the next message.
constexpr int kMaxReportsPerDelivery = 64;

void deliverQueued (const std::weak_ptr<HidDevice>& weak, std::uint64_t openCount);

void postDelivery (const std::shared_ptr<HidDevice>& device, std::uint64_t openCount)
{
    std::weak_ptr<HidDevice> weak = device;
    juce::MessageManager::callAsync ([weak, openCount] { deliverQueued (weak, openCount); });
}

void deliverOne (HidDevice& device, const std::vector<std::uint8_t>& report)
{
    if (report.empty()) // the reader ended on an error: the device has gone
    {
        hidDeliverRemoval (device);
        return;
    }
    device.deliverReport (&device, report.data(), report.size());
}

// Runs on the message thread. A delivery posted before the device was closed
// (or closed and opened again) finds another open count and does nothing.
void deliverQueued (const std::weak_ptr<HidDevice>& weak, std::uint64_t openCount)
{
    auto device = weak.lock();
    for (int i = 0; i < kMaxReportsPerDelivery; ++i)
    {
        if (device == nullptr || ! device->scheduled || device->openCount != openCount)
            return;
        auto queue = device->queue;
        std::vector<std::uint8_t> report;
        {
            std::lock_guard<std::mutex> hold (queue->lock);
            if (queue->reports.empty())
                return void (queue->deliveryPosted = false);
            report = std::move (queue->reports.front());
            queue->reports.pop_front();
        }
        queue->room.notify_one();
        deliverOne (*device, report);
    }
    postDelivery (device, openCount);
}

struct ReaderSetup
{
    HANDLE handle;
    HANDLE stopEvent;
    std::size_t inputSize;
    std::shared_ptr<HidReportQueue> queue;
    std::weak_ptr<HidDevice> device;
    std::uint64_t openCount;
};

// Queues one report (an empty one for "gone") and posts a delivery when none
// is on its way. Waits while the queue is full. False once closing began.
bool enqueue (const ReaderSetup& setup, std::vector<std::uint8_t> report)
{
    bool post = false;
    {
        std::unique_lock<std::mutex> hold (setup.queue->lock);
        setup.queue->room.wait (hold, [&] { return setup.queue->stopping || setup.queue->reports.size() < HidReportQueue::kCapacity; });
        if (setup.queue->stopping)
            return false;
        setup.queue->reports.push_back (std::move (report));
        post = ! std::exchange (setup.queue->deliveryPosted, true);
    }
    if (post)
        if (auto device = setup.device.lock())
            postDelivery (device, setup.openCount);
    return true;
}

// One overlapped read; false when the stop event ended it or it failed
// (`failed` then holds why).
bool readOne (const ReaderSetup& setup, OVERLAPPED& overlapped, std::vector<std::uint8_t>& buffer, DWORD& got, DWORD& failed)
{
    ResetEvent (overlapped.hEvent);
    failed = ERROR_SUCCESS;
    if (! ReadFile (setup.handle, buffer.data(), static_cast<DWORD> (buffer.size()), nullptr, &overlapped)
        && GetLastError() != ERROR_IO_PENDING)
        return failed = GetLastError(), false;
    const HANDLE waits[2] = { overlapped.hEvent, setup.stopEvent };
    if (WaitForMultipleObjects (2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
    {
        CancelIoEx (setup.handle, &overlapped);
        GetOverlappedResult (setup.handle, &overlapped, &got, TRUE);
        return false;
    }
    if (! GetOverlappedResult (setup.handle, &overlapped, &got, FALSE))
        return failed = GetLastError(), false;
    return true;
}

// The reader thread. A read that fails on its own (not stopped) means the
// handle is of no more use: a device gone, as a hung-up node on Linux.
void readReports (ReaderSetup setup)
{
    OVERLAPPED overlapped {};
    overlapped.hEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::vector<std::uint8_t> buffer (setup.inputSize);
    DWORD got = 0, failed = ERROR_SUCCESS;
    while (overlapped.hEvent != nullptr && readOne (setup, overlapped, buffer, got, failed))
        if (got > 1 && ! enqueue (setup, std::vector<std::uint8_t> (buffer.begin() + 1, buffer.begin() + got)))
            break; // the report ID byte left out
    if (failed != ERROR_SUCCESS && WaitForSingleObject (setup.stopEvent, 0) != WAIT_OBJECT_0)
        enqueue (setup, {});
    if (overlapped.hEvent != nullptr)
        CloseHandle (overlapped.hEvent);
}

// The report sizes the device declares, report ID byte included.
bool readReportSizes (HANDLE handle, HidDevice& device)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (! HidD_GetPreparsedData (handle, &preparsed))
        return false;
    HIDP_CAPS caps {};
    const bool read = HidP_GetCaps (preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData (preparsed);
    device.inputSize = read ? caps.InputReportByteLength : 0;
    device.outputSize = read ? caps.OutputReportByteLength : 0;
    return read && device.inputSize > 1 && device.outputSize > 1;
}

// Message thread only.
std::set<std::wstring>& heldLockNames()
{
    static std::set<std::wstring> names;
    return names;
}

// Our programs take a controller one at a time: the window and a terminal
// command (or two commands) writing one controller at once would mix their
// requests and leave it half-written. A named mutex per device, visible to
// every session, stands for the lock; other programs are not concerned.
HidResult takeOwnerLock (HidDevice& device)
{
    std::wstring name = L"Global\\qdxvemo4-";
    for (wchar_t c : device.interfacePath)
        name += c == L'\\' ? L'#' : static_cast<wchar_t> (towlower (c));
    // A mutex is its owner thread's again and again: a second open in this
    // process is told apart by name.
    if (heldLockNames().count (name) != 0)
        return kHidErrorBusy;
    HANDLE lock = CreateMutexW (nullptr, FALSE, name.c_str());
    if (lock == nullptr)
        return hidResultFromWinError (GetLastError());
    const DWORD waited = WaitForSingleObject (lock, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) // abandoned: its holder ended without closing
    {
        CloseHandle (lock);
        return kHidErrorBusy;
    }
    heldLockNames().insert (name);
    device.ownerLock = lock;
    device.ownerLockName = name;
    return kHidSuccess;
}

void dropOwnerLock (HidDevice& device)
{
    if (device.ownerLock == nullptr)
        return;
    ReleaseMutex (device.ownerLock);
    CloseHandle (device.ownerLock);
    device.ownerLock = nullptr;
    heldLockNames().erase (device.ownerLockName);
}

// The write's completion and the reader's stop, closed with the device.
HidResult makeEvents (HidDevice& device)
{
    device.writeEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    device.stopEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    return device.writeEvent != nullptr && device.stopEvent != nullptr ? kHidSuccess : kHidErrorNoResources;
}

void closeEvents (HidDevice& device)
{
    for (HANDLE* event : { &device.writeEvent, &device.stopEvent })
        if (*event != nullptr)
            CloseHandle (std::exchange (*event, nullptr));
}

void stopReader (HidDevice& device)
{
    if (device.queue != nullptr)
    {
        std::lock_guard<std::mutex> hold (device.queue->lock);
        device.queue->stopping = true;
    }
    if (device.queue != nullptr)
        device.queue->room.notify_all();
    if (device.stopEvent != nullptr)
        SetEvent (device.stopEvent);
    if (device.reader.joinable())
        device.reader.join();
    device.scheduled = false;
}
} // namespace

void hidDeliverRemoval (HidDevice& device)
{
    device.deliverRemoval (&device);
}

HidResult hidOpenDevice (HidDeviceRef device)
{
    if (device == nullptr)
        return kHidErrorBadArgument;
    if (device->handle.load() != INVALID_HANDLE_VALUE)
        return kHidSuccess;
    // Shared for reading and writing: other programs keep their access.
    HANDLE handle = CreateFileW (device->interfacePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return hidResultFromWinError (GetLastError());
    HidResult result = readReportSizes (handle, *device) ? takeOwnerLock (*device) : kHidErrorOther;
    if (result == kHidSuccess)
        result = makeEvents (*device);
    if (result != kHidSuccess)
    {
        CloseHandle (handle);
        closeEvents (*device);
        dropOwnerLock (*device);
        return result;
    }
    ++device->openCount;
    device->handle.store (handle);
    return kHidSuccess;
}

void hidScheduleDevice (HidDeviceRef device)
{
    if (device == nullptr || device->scheduled || device->handle.load() == INVALID_HANDLE_VALUE)
        return;
    device->scheduled = true;
    device->queue = std::make_shared<HidReportQueue>();
    ReaderSetup setup { device->handle.load(), device->stopEvent, device->inputSize, device->queue,
                        device->weak_from_this(), device->openCount };
    device->reader = std::thread (readReports, std::move (setup));
}

void hidCloseDevice (HidDeviceRef device)
{
    if (device == nullptr)
        return;
    stopReader (*device);
    hidRegisterRemovalCallback (device, nullptr, nullptr);
    hidRegisterInputReportCallback (device, nullptr, 0, nullptr, nullptr);
    const HANDLE handle = device->handle.exchange (INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
    closeEvents (*device);
    device->queue = nullptr;
    dropOwnerLock (*device);
}

// Report ID 0, the bytes, then zeros up to the size the device declares:
// Windows takes an output report only whole.
HidResult hidSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    if (device == nullptr || data == nullptr || length == 0)
        return kHidErrorBadArgument;
    const HANDLE handle = device->handle.load();
    if (handle == INVALID_HANDLE_VALUE)
        return kHidErrorNoDevice;
    std::vector<std::uint8_t> report (std::max (length + 1, device->outputSize), 0);
    std::copy (data, data + length, report.begin() + 1);
    std::lock_guard<std::mutex> hold (device->writeLock);
    OVERLAPPED overlapped {};
    overlapped.hEvent = device->writeEvent;
    ResetEvent (overlapped.hEvent);
    if (! WriteFile (handle, report.data(), static_cast<DWORD> (report.size()), nullptr, &overlapped)
        && GetLastError() != ERROR_IO_PENDING)
        return hidResultFromWinError (GetLastError());
    DWORD written = 0;
    const bool late = WaitForSingleObject (overlapped.hEvent, kWriteTimeoutMs) != WAIT_OBJECT_0;
    if (late)
        CancelIoEx (handle, &overlapped); // the wait below then ends at once
    if (! GetOverlappedResult (handle, &overlapped, &written, TRUE))
        return late ? kHidErrorWouldBlock : hidResultFromWinError (GetLastError());
    return written == report.size() ? kHidSuccess : kHidErrorShortWrite;
}

void hidRegisterRemovalCallback (HidDeviceRef device, HidRemovalCallback callback, void* context)
{
    if (device != nullptr)
        device->setRemovalCallback (callback, context);
}

void hidRegisterInputReportCallback (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                     HidReportCallback callback, void* context)
{
    if (device != nullptr)
        device->setInputCallback (buffer, size, callback, context);
}
