#include "sim/BusImpl.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sim
{
namespace
{
constexpr std::size_t kHostReport = kReportSize + 1; // report ID 0, then the report
} // namespace

bool pause (int ms, int wakeFd)
{
    pollfd p { wakeFd, POLLIN, 0 };
    return poll (&p, 1, ms) == 0;
}

bool writeAll (int fd, const std::uint8_t* data, std::size_t len, int wakeFd)
{
    while (len > 0)
    {
        const ssize_t n = write (fd, data, len);
        if (n > 0)
        {
            data += n;
            len -= std::size_t (n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return true; // the node is gone; nothing more to deliver
        pollfd p[2] = { { fd, POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
        poll (p, 2, -1);
        if (p[1].revents != 0)
            return false;
    }
    return true;
}

// Before a device leaves, the host gets the chance to read what was sent:
// a hang-up discards the node's unread bytes.
static void waitDrained (const BusSlot& s, int timeoutMs, int wakeFd)
{
    int unread = 0;
    for (int waited = 0; waited < timeoutMs; ++waited)
        if (ioctl (s.peerFd, FIONREAD, &unread) != 0 || unread == 0 || ! pause (1, wakeFd))
            return;
}

static bool sendAnswers (VirtualBus::Impl& bus, const Simulator::Reaction& r, BusSlot& s)
{
    for (const auto& a : r.answers) // one write per report: one host read each
        if (! awaitAnswerFrame (bus, s) || ! writeAll (s.masterFd, a.data(), a.size(), s.wake[0]))
            return false;
    return true;
}

// The end of an update: the device leaves the bus and comes back with its new flash.
static bool restart (VirtualBus::Impl& bus, BusSlot& s, int delayMs)
{
    waitDrained (s, 1000, s.wake[0]);
    std::unique_lock<std::mutex> lock (bus.mutex);
    if (bus.leaving)
        bus.leaving();
    bus.detach (s);
    if (delayMs < 0)
        delayMs = bus.restartDelayMs;
    lock.unlock();
    if (! pause (delayMs, s.wake[0]))
        return false;
    lock.lock();
    if (bus.returnUnheard)
        bus.deafenListeners();
    bus.attach (s);
    if (bus.back)
        bus.back();
    return true;
}

// One host report: the simulator's reaction, carried out. False when the
// service must end (stop asked, or the device left the bus).
static bool react (VirtualBus::Impl& bus, BusSlot& s, const std::uint8_t* report)
{
    Simulator::Reaction r;
    {
        std::lock_guard<std::mutex> lock (bus.mutex);
        r = s.sim->handle (report, kReportSize);
        bus.changed.notify_all();
    }
    if (r.delayMs > 0 && ! pause (r.delayMs, s.wake[0]))
        return false;
    if (! r.leaveBefore && ! sendAnswers (bus, r, s))
        return false;
    if (r.leaveBefore || r.leaveAfter)
    {
        waitDrained (s, 1000, s.wake[0]);
        std::lock_guard<std::mutex> lock (bus.mutex);
        bus.detach (s);
        return false;
    }
    return ! r.restart || restart (bus, s, r.restartDelayMs);
}

// The host's reports, as far as they have come. The node is a byte stream:
// the host's writes may come split or joined.
static bool takeRequests (VirtualBus::Impl& bus, BusSlot& s, std::vector<std::uint8_t>& pending)
{
    std::uint8_t chunk[4096];
    const ssize_t n = read (s.masterFd, chunk, sizeof chunk);
    if (n <= 0 || s.sim == nullptr)
        return true; // a foreign device swallows what it gets
    pending.insert (pending.end(), chunk, chunk + n);
    std::size_t used = 0;
    for (; pending.size() - used >= kHostReport; used += kHostReport)
        if (! react (bus, s, pending.data() + used + 1))
            return false;
    pending.erase (pending.begin(), pending.begin() + long (used));
    return true;
}

static bool hasUnsolicited (VirtualBus::Impl& bus, const BusSlot& s)
{
    std::lock_guard<std::mutex> lock (bus.mutex);
    return s.unsolicitedLeft != 0;
}

// Requests come first. Queued unsolicited reports go out in bursts, each once
// the host has read all that came before (see writeUnsolicited); while they
// wait for that, the node is looked at again every millisecond.
void VirtualBus::Impl::serve (BusSlot& s)
{
    std::vector<std::uint8_t> pending;
    for (;;)
    {
        const bool flooding = hasUnsolicited (*this, s);
        pollfd p[3] = { { s.masterFd, POLLIN, 0 }, { s.wake[0], POLLIN, 0 }, { s.kick[0], POLLIN, 0 } };
        if (poll (p, 3, flooding ? 1 : -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents != 0)
            return;
        if (p[2].revents != 0)
            drainPipe (s.kick[0]);
        if (p[0].revents != 0 && ! takeRequests (*this, s, pending))
            return;
        if (flooding && s.masterFd >= 0 && nodeDrained (s) && ! writeUnsolicited (*this, s))
            return;
    }
}

// --- Frame pacing ---------------------------------------------------------

namespace
{
using FrameClock = std::chrono::steady_clock;

// Sleeps on the clock, not in a loop that watches it: ppoll takes the time
// to the boundary to the microsecond, and the wake descriptor ends it early.
bool sleepUntil (FrameClock::time_point when, int wakeFd)
{
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds> (when - FrameClock::now()).count();
        if (left <= 0)
            return true;
        const timespec timeout { time_t (left / 1000000000), long (left % 1000000000) };
        pollfd p { wakeFd, POLLIN, 0 };
        const int n = ppoll (&p, 1, &timeout, nullptr);
        if (n > 0)
            return false;
        if (n < 0 && errno != EINTR)
            return true;
    }
}

long frameAt (const VirtualBus::Impl& bus, FrameClock::time_point t, int frameUs)
{
    return (long) (std::chrono::duration_cast<std::chrono::microseconds> (t - bus.frameEpoch).count() / frameUs);
}
} // namespace

// An answer goes out at the start of the frame after the one its request
// came in, and never in the frame of this controller's previous answer.
bool awaitAnswerFrame (VirtualBus::Impl& bus, BusSlot& s)
{
    const int frameUs = bus.frameUs.load();
    if (frameUs <= 0)
        return true;
    const long frame = std::max (frameAt (bus, FrameClock::now(), frameUs) + 1, s.lastAnswerFrame + 1);
    s.lastAnswerFrame = frame;
    return sleepUntil (bus.frameEpoch + std::chrono::microseconds ((long long) frame * frameUs), s.wake[0]);
}

void VirtualBus::setFramePacing (int frameUs)
{
    m_impl->frameUs.store (std::max (0, frameUs));
}

long VirtualBus::frameNow() const
{
    const int frameUs = m_impl->frameUs.load();
    return frameUs > 0 ? frameAt (*m_impl, FrameClock::now(), frameUs) : 0;
}

// --- Queries ------------------------------------------------------------------

std::string VirtualBus::nodePath (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).chain.node;
}

std::string VirtualBus::sysPath (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).chain.hidraw;
}

std::string VirtualBus::usbSysPath (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).chain.usb;
}

std::string VirtualBus::rootDir() const { return m_impl->root; }

bool VirtualBus::isPlugged (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).plugged;
}

int VirtualBus::plugCount (int id) const
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    return m_impl->slot (id).plugCount;
}

bool VirtualBus::waitForRequests (int id, std::size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    return m_impl->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                     [&] { return s.sim != nullptr && s.sim->requests().size() >= n; });
}

bool VirtualBus::waitForPlugCount (int id, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    return m_impl->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                     [&] { return s.plugged && s.plugCount >= count; });
}

bool VirtualBus::waitForUnplugged (int id, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    return m_impl->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return ! s.plugged; });
}

void VirtualBus::withSimulator (int id, const std::function<void (Simulator&)>& fn)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    BusSlot& s = m_impl->slot (id);
    if (s.sim != nullptr)
        fn (*s.sim);
}
} // namespace sim
