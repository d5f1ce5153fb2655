// The three libc functions the simulator replaces: why, in UmockdevQuirks.h.
#include "sim/UmockdevQuirks.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace
{
// Atomic so that setNewNodeMode and openpty may run on different threads. 0 means no fchmod.
std::atomic<unsigned> gNewNodeMode { 0 };

constexpr int kNameBackTries = 400; // 50 µs apart: 20 ms

// A socket of a listener in this process's testbed ($UMOCKDEV_DIR/event<fd>).
bool isListenerName (const sockaddr* address)
{
    using sim::umockdev::kListenerName;
    // An unset or empty UMOCKDEV_DIR never matches. Otherwise the path must be root, then '/',
    // then a name beginning with "event", whatever number follows.
    if (address == nullptr || address->sa_family != AF_UNIX)
        return false;
    const char* path = reinterpret_cast<const sockaddr_un*> (address)->sun_path;
    const char* root = std::getenv ("UMOCKDEV_DIR");
    const std::size_t rootLength = root != nullptr ? std::strlen (root) : 0;
    return rootLength > 0 && std::strncmp (path, root, rootLength) == 0 && path[rootLength] == '/'
           && std::strncmp (path + rootLength + 1, kListenerName, sizeof kListenerName - 1) == 0;
}
} // namespace

void sim::umockdev::setNewNodeMode (unsigned mode)
{
    gNewNodeMode = mode;
}

extern "C" int openpty (int* master, int* slave, char* name, const termios* settings, const winsize* size)
{
    using Real = int (*) (int*, int*, char*, const termios*, const winsize*);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "openpty"));
    // Without the real openpty, this fails with ENOSYS. The mode is applied only after a
    // successful call, and the result of fchmod is ignored.
    const int rc = real != nullptr ? real (master, slave, name, settings, size) : (errno = ENOSYS, -1);
    if (rc == 0 && gNewNodeMode.load() != 0)
        fchmod (*slave, gNewNodeMode.load());
    return rc;
}

extern "C" int connect (int fd, const sockaddr* address, socklen_t length)
{
    using Real = int (*) (int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "connect"));
    if (real == nullptr)
        return errno = ENOSYS, -1;
    int rc = real (fd, address, length);
    // Only an ENOENT failure on a listener's name is retried, up to 400 times 50 µs apart, after
    // which the last failure is returned. Every other failure is returned at once.
    for (int tries = 0; rc != 0 && errno == ENOENT && tries < kNameBackTries && isListenerName (address); ++tries)
    {
        usleep (50);
        rc = real (fd, address, length);
    }
    return rc;
}

extern "C" ssize_t sendmsg (int fd, const msghdr* message, int flags)
{
    using Real = ssize_t (*) (int, const msghdr*, int);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "sendmsg"));
    if (real == nullptr)
        return errno = ENOSYS, -1;
    const ssize_t sent = real (fd, message, flags);
    // Only ECONNREFUSED toward a listener's name is hidden; a message with no msg_name never
    // qualifies.
    if (sent >= 0 || errno != ECONNREFUSED || message == nullptr
        || ! isListenerName (static_cast<const sockaddr*> (message->msg_name)))
        return sent;
    ssize_t length = 0; // the listener is gone: what it would have read counts as sent
    // The reported length is the sum of the iovec lengths, e.g. 40 and 200 bytes give 240, as if
    // the whole message had been sent.
    for (std::size_t i = 0; i < message->msg_iovlen; ++i)
        length += ssize_t (message->msg_iov[i].iov_len);
    return length;
}
