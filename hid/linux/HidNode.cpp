#include "hid/linux/HidRecords.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

// Report exchange through an open /dev/hidrawN node. Reads run on the message
// thread from the event loop; writes may come from the update thread, and
// wait for the USB transfer (O_NONBLOCK does not reach hidraw's write).

namespace
{
// Bounds one wake-up so that a device flooding reports cannot starve the
// message thread; the level-triggered poll brings us back for the rest.
constexpr int kMaxReportsPerWakeUp = 64;

void unschedule (HidDevice& device)
{
    if (! device.scheduled)
        return;
    device.scheduled = false;
    juce::LinuxEventLoop::unregisterFdCallback (device.fd.load());
}

bool stillReading (const HidDevice& device, int fd)
{
    return device.scheduled && device.fd.load() == fd;
}

// A hidraw read returns one report. A node that hung up (unplugged, or the
// far end of a pseudo-terminal closed) must leave the event loop at once, or
// poll keeps reporting it and the loop spins.
void drainReports (HidDevice& device, int fd)
{
    std::uint8_t scratch[64];
    for (int i = 0; i < kMaxReportsPerWakeUp && stillReading (device, fd); ++i)
    {
        std::uint8_t* buffer = device.reportBuffer != nullptr ? device.reportBuffer : scratch;
        const std::size_t size = device.reportBuffer != nullptr ? device.reportSize : sizeof (scratch);
        const ssize_t n = ::read (fd, buffer, size);
        if (n > 0)
        {
            device.deliverReport (&device, buffer, static_cast<std::size_t> (n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        unschedule (device);
        hidDeliverRemoval (device);
        return;
    }
}

std::atomic<HidNodeWrite> gNodeWrite { nullptr };

ssize_t writeOnce (int fd, const std::vector<std::uint8_t>& report)
{
    const HidNodeWrite replaced = gNodeWrite.load();
    ssize_t n;
    do
        n = replaced != nullptr ? replaced (fd, report.data(), report.size()) : ::write (fd, report.data(), report.size());
    while (n < 0 && errno == EINTR);
    return n;
}

// A transfer that timed out may have met a controller busy for a moment
// (writing its flash): it is tried once more before the send fails.
ssize_t writeReport (int fd, const std::vector<std::uint8_t>& report)
{
    const ssize_t n = writeOnce (fd, report);
    return n < 0 && errno == ETIMEDOUT ? writeOnce (fd, report) : n;
}

void onReadable (const std::weak_ptr<HidDevice>& weak, int fd)
{
    // Callbacks are collected before any of them runs, so this one may come
    // after the device was closed (and its descriptor number reused).
    if (auto device = weak.lock())
        if (stillReading (*device, fd))
            drainReports (*device, fd);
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
    if (device->fd.load() >= 0)
        return kHidSuccess;
    const int fd = ::open (device->nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return hidResultFromErrno (errno);
    // Our programs take a controller one at a time: the window and a terminal
    // command (or two commands) writing one controller at once would mix
    // their requests and leave it half-written. The lock is advisory, so any
    // other program opens the node as before; it goes with the descriptor.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close (fd);
        return hidResultFromErrno (error);
    }
    device->fd.store (fd);
    return kHidSuccess;
}

void hidScheduleDevice (HidDeviceRef device)
{
    if (device == nullptr || device->scheduled || device->fd.load() < 0)
        return;
    device->scheduled = true;
    std::weak_ptr<HidDevice> weak = device->shared_from_this();
    juce::LinuxEventLoop::registerFdCallback (
        device->fd.load(), [weak] (int fd) { onReadable (weak, fd); }, POLLIN);
}

void hidCloseDevice (HidDeviceRef device)
{
    if (device == nullptr)
        return;
    unschedule (*device);
    hidRegisterRemovalCallback (device, nullptr, nullptr);
    hidRegisterInputReportCallback (device, nullptr, 0, nullptr, nullptr);
    const int fd = device->fd.exchange (-1);
    if (fd >= 0)
        ::close (fd);
}

HidResult hidSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    if (device == nullptr || data == nullptr || length == 0)
        return kHidErrorBadArgument;
    const int fd = device->fd.load();
    if (fd < 0)
        return kHidErrorNoDevice;
    std::vector<std::uint8_t> report (length + 1, 0); // report ID 0 first
    std::copy (data, data + length, report.begin() + 1);
    const ssize_t n = writeReport (fd, report);
    if (n < 0)
    {
        const int err = errno;
        hidLogWriteError (device->nodePath.c_str(), err);
        return hidResultFromErrno (err);
    }
    return static_cast<std::size_t> (n) == report.size() ? kHidSuccess : kHidErrorShortWrite;
}

void hidReplaceNodeWrite (HidNodeWrite write)
{
    gNodeWrite.store (write);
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
