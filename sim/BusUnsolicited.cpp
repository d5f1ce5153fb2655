#include "sim/BusImpl.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

// Input reports that answer no request: a device that chatters, or floods.
// They are written by the slot's service thread, so that they never cut into
// an answer.
namespace sim
{
void drainPipe (int fd)
{
    char drain[16];
    while (read (fd, drain, sizeof drain) > 0) {}
}

// The node's line discipline holds at most 4095 unread bytes; past that a
// 64-byte read gets part of a report and every later read is off by as
// much, which no hidraw node does. So reports go out 32 (2 KiB) at a time,
// each burst once the host has read everything before it.
constexpr int kBurst = 32;

// Polling the node's end first moves what the kernel still holds in its flip
// buffers into the line discipline; FIONREAD alone would miss those bytes.
bool nodeDrained (const BusSlot& s)
{
    pollfd p { s.peerFd, POLLIN, 0 };
    return s.peerFd < 0 || poll (&p, 1, 0) == 0;
}

static bool writeOne (VirtualBus::Impl& bus, BusSlot& s)
{
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock (bus.mutex);
        if (s.unsolicitedLeft == 0)
            return true;
        if (s.unsolicitedLeft > 0)
            --s.unsolicitedLeft;
        s.unsolicitedWriting = true;
        report = s.unsolicited;
    }
    const bool goOn = writeAll (s.masterFd, report.data(), report.size(), s.wake[0]);
    std::lock_guard<std::mutex> lock (bus.mutex);
    s.unsolicitedWriting = false;
    if (goOn)
        ++s.unsolicitedSent;
    bus.changed.notify_all();
    return goOn;
}

bool writeUnsolicited (VirtualBus::Impl& bus, BusSlot& s)
{
    for (int i = 0; i < kBurst; ++i)
        if (! writeOne (bus, s))
            return false;
    return true;
}

void VirtualBus::sendUnsolicited (int id, const std::vector<std::uint8_t>& report, long count)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    BusSlot& s = m_impl->slot (id);
    s.unsolicited = report;
    s.unsolicitedLeft = report.empty() ? 0 : count;
    const char kick = 1;
    [[maybe_unused]] auto written = write (s.kick[1], &kick, 1);
}

void VirtualBus::stopUnsolicited (int id)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->slot (id).unsolicitedLeft = 0;
}

long VirtualBus::unsolicitedSent (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).unsolicitedSent;
}

bool VirtualBus::waitForUnsolicited (int id, long n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    return m_impl->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return s.unsolicitedSent >= n; });
}

bool VirtualBus::hostHasReadAll (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    return s.unsolicitedLeft == 0 && ! s.unsolicitedWriting && nodeDrained (s);
}
} // namespace sim
