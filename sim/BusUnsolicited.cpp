#include "sim/BusImpl.h"

#include <sys/ioctl.h>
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

bool writeUnsolicited (VirtualBus::Impl& bus, BusSlot& s)
{
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock (bus.mutex);
        if (s.unsolicitedLeft == 0)
            return true;
        report = s.unsolicited;
    }
    if (! writeAll (s.masterFd, report.data(), report.size(), s.wake[0]))
        return false;
    std::lock_guard<std::mutex> lock (bus.mutex);
    if (s.unsolicitedLeft > 0)
        --s.unsolicitedLeft;
    ++s.unsolicitedSent;
    bus.changed.notify_all();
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

bool VirtualBus::hostHasReadAll (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    int unread = 0;
    if (s.unsolicitedLeft != 0)
        return false;
    return s.peerFd < 0 || (ioctl (s.peerFd, FIONREAD, &unread) == 0 && unread == 0);
}
} // namespace sim
