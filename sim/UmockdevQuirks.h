#pragma once

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The faked kernel, umockdev 0.17 (seen with 0.17.16 on Debian 12), in the
// ways it differs from a kernel that the code must arrange for, each beside
// the arrangement that answers it. (What the bus simply does differently, such
// as sending the "remove" uevents itself, is told where it does it, and all of
// it in docs/developing.md.)
//
// UmockdevQuirks.cpp replaces three functions of libc in every program that
// links the simulator, each passing everything else straight through:
//  - openpty: umockdev makes each node's terminal with it and announces the
//    device in the same call, whereas udev applies a node's access before it
//    announces the device. The replacement gives the new terminal its mode in
//    between (setNewNodeMode), so that a host never meets a node whose
//    access is still to come.
//  - connect: umockdev delivers each uevent by connecting to every listener's
//    socket (kListenerName) and ends the process on any failure but that of a
//    closed listener. A listener that makes a new monitor on the descriptor
//    number of its last one replaces the name, unlink then bind; a connect
//    that falls in between fails with ENOENT. The replacement connects again,
//    for at most 20 ms, until the name is back.
//  - sendmsg: after that connect, umockdev sends the uevent and ends the
//    process when the send fails. A listener closed in between (a program
//    that ends, a window whose device link is released while a controller
//    restarts) makes it fail with ECONNREFUSED, where a kernel would simply
//    not deliver to a socket that is gone. The replacement reports such a
//    send as done.
//
// And the testbed keeps no udev database, so that every node reads as one
// udev has not set up: VirtualBus tells the programs on it that udev does
// not set up nodes here (QDX_UDEV_SETS_UP_NODES=0), where udevd runs too.
//
// The rest is inline, for the programs that start commands themselves (the
// tests): qdxvemo4-sim, which only hosts the bus, carries none of it; and the
// preload library's constants.
namespace sim::umockdev
{
// The mode openpty's replacement gives every node made from now on; 0 leaves
// the one the kernel gives (only root may open it).
void setNewNodeMode (unsigned mode);

// The testbed's root holds a Unix socket for each listening descriptor
// (a udev monitor) of each process, named this and then the descriptor's
// number, one name for the whole testbed; every uevent goes to every socket
// named there. Without its name a listener hears nothing more.
constexpr char kListenerName[] = "event";

// Two processes whose monitors got the same descriptor number take each
// other's events, and a name being replaced meanwhile could end the sender.
// Each command a test starts therefore gets its own range of descriptor
// numbers, the ones below it taken by copies of /dev/null in the child.
constexpr int kDescriptorsPerCommand = 64;
constexpr int kDescriptorRanges = 8;

// The processes that a command starts in turn (the workers of
// qdxvemo4-update --all and --watch) get theirs from UmockdevPreload.cpp, a
// library of its own (libqdxumockdevpreload.so) that the tests and the
// benchmarks load into the commands they run (LD_PRELOAD), so that the
// shipped program holds nothing for the faked kernel. It replaces libudev's
// udev_monitor_new_from_netlink: each process claims a range of listener
// numbers of its own, above those of kDescriptorRanges, by a lock file in the
// testbed's root (released when the process ends, however it ends), and each
// monitor it makes gets the first free number of that range (the free
// numbers below held by copies of /dev/null for that moment only).
constexpr int kFirstListener = 3 + kDescriptorsPerCommand * kDescriptorRanges + 8;
constexpr int kListenersPerProcess = 8; // monitors of one process alive at once
constexpr int kListenerRanges = 56;     // below 1024, the usual limit of descriptors

// In the parent: the first descriptor number of the next command's range.
inline int firstDescriptorOfTheNextCommand()
{
    static std::atomic<int> started { 0 };
    return STDERR_FILENO + 1 + kDescriptorsPerCommand * (started++ % kDescriptorRanges);
}

// Between fork and exec the child calls the kernel directly. The preload
// library wraps open, close, dup2 and ioctl with locks that another thread of
// the parent (a bus service, an output reader) may hold at the moment of the
// fork; the child would wait for them forever.
inline void rawDup2 (int from, int to)
{
    syscall (SYS_dup2, from, to);
}

inline void rawSetControllingTerminal (int fd)
{
    syscall (SYS_ioctl, fd, TIOCSCTTY, 0);
}

// In the child: the numbers below `first` taken by copies of `null`, opened
// close-on-exec, which stays open only when its number is one of them.
inline void takeDescriptorsBelow (int first, int null)
{
    for (int fd = STDERR_FILENO + 1; fd < first; ++fd)
        if (fd != null)
            rawDup2 (null, fd);
    if (null < first)
        syscall (SYS_fcntl, null, F_SETFD, 0);
}
} // namespace sim::umockdev
