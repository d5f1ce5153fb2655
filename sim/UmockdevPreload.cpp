// The listener ranges of the faked kernel, for the commands a test runs on
// it (loaded with LD_PRELOAD): why, in UmockdevQuirks.h.
#include "sim/UmockdevQuirks.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <vector>

struct udev;
struct udev_monitor;

namespace
{
using namespace sim::umockdev;

// The first listener number of this process's range, claimed once among the
// testbed's processes by a lock that ends with the process; -1 off the
// faked kernel or when every range is taken.
int claimedFirstListener()
{
    static const int first = [] {
        const char* root = std::getenv ("UMOCKDEV_DIR");
        for (int range = 0; root != nullptr && range < kListenerRanges; ++range)
        {
            const std::string claim = std::string (root) + "/qdx-listener-range-" + std::to_string (range);
            const int fd = open (claim.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                return -1;
            if (flock (fd, LOCK_EX | LOCK_NB) == 0)
                return kFirstListener + kListenersPerProcess * range; // fd kept: the claim
            close (fd);
        }
        return -1;
    }();
    return first;
}

// Every free number below `first`, taken by a copy of /dev/null, so that
// the next descriptor made gets a number of the range.
std::vector<int> takeNumbersBelow (int first)
{
    std::vector<int> taken;
    const int null = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0)
        return taken;
    taken.push_back (null);
    for (int fd; (fd = fcntl (null, F_DUPFD_CLOEXEC, 0)) >= 0;)
    {
        if (fd >= first)
            return close (fd), taken;
        taken.push_back (fd);
    }
    return taken;
}
} // namespace

// libudev makes the monitor's socket inside this call (umockdev's socket
// under it): its number comes from this process's range; what held the
// numbers below is let go at once.
extern "C" udev_monitor* udev_monitor_new_from_netlink (udev* context, const char* name)
{
    using Real = udev_monitor* (*) (udev*, const char*);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "udev_monitor_new_from_netlink"));
    if (real == nullptr)
        return errno = ENOSYS, nullptr;
    const int first = claimedFirstListener();
    if (first < 0)
        return real (context, name);
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> hold (oneAtATime);
    const std::vector<int> taken = takeNumbersBelow (first);
    udev_monitor* monitor = real (context, name);
    const int saved = errno;
    for (int fd : taken)
        close (fd);
    errno = saved;
    return monitor;
}
