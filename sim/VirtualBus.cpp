#include "sim/BusImpl.h"
#include "sim/UmockdevQuirks.h"

#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim
{
namespace
{
// Every folder and file of the testbed readable, writable and searchable by
// every user (chmod -R a+rwX); a link's target, a node's terminal, keeps its
// own mode. What umockdev makes later is readable by all already.
void openTreeToEveryone (const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const auto everyone = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    fs::permissions (root, everyone, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator (root, ignored); it != fs::recursive_directory_iterator(); it.increment (ignored))
        if (! it->is_symlink (ignored))
            fs::permissions (it->path(), everyone, fs::perm_options::add, ignored);
}

void addDevices (UMockdevTestbed* testbed, const std::string& description)
{
    GError* error = nullptr;
    if (! umockdev_testbed_add_from_string (testbed, description.c_str(), &error))
    {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error (&error);
        throw std::runtime_error ("umockdev refused the device: " + message);
    }
}

// Raw mode, so that no byte is translated or echoed back to the device end;
// non-blocking, so that a host that stops reading never blocks the service.
void prepareDeviceEnd (BusSlot& s)
{
    termios tio {};
    tcgetattr (s.masterFd, &tio);
    cfmakeraw (&tio);
    tcsetattr (s.masterFd, TCSANOW, &tio);
    fcntl (s.masterFd, F_SETFL, fcntl (s.masterFd, F_GETFL) | O_NONBLOCK);
    fcntl (s.masterFd, F_SETFD, FD_CLOEXEC); // a child must not keep the node alive
    s.peerFd = ioctl (s.masterFd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// The device end belongs to umockdev, which closes it with the testbed. Putting
// /dev/null in its place hangs the node up for the host, as an unplug does,
// and keeps the descriptor number umockdev holds valid.
void hangUp (BusSlot& s)
{
    const int null = open ("/dev/null", O_RDWR | O_CLOEXEC);
    dup2 (null, s.masterFd);
    close (null);
    if (s.peerFd >= 0)
        close (s.peerFd);
    s.masterFd = s.peerFd = -1;
}
} // namespace

BusSlot& VirtualBus::Impl::slot (int id) const
{
    const auto it = slots.find (id);
    if (it == slots.end())
        throw std::out_of_range ("no device " + std::to_string (id) + " on the virtual bus");
    return *it->second;
}

void VirtualBus::Impl::attach (BusSlot& s)
{
    ChainNumbers numbers;
    numbers.hidrawMinor = nextMinor++;
    numbers.hidSequence = nextHidSequence++;
    numbers.devnum = nextDevnum++;
    s.chain = makeSysfsChain (s.place, numbers, s.sim != nullptr);
    const HidrawIdentity identity { s.place.vendorId, s.place.productId, s.chain.hidName, s.chain.hidPhys,
                                    s.chain.hidUniq };
    if (answerIoctls) // before any host hears of the node
        s.answers = answerHidrawIoctls (testbed, root, s.chain.node, identity, treeOpen);
    addDevices (testbed, s.chain.description); // sends the "add" uevents, parents first
    s.masterFd = umockdev_testbed_get_dev_fd (testbed, s.chain.node.c_str());
    prepareDeviceEnd (s);
    s.plugged = true;
    ++s.plugCount;
    changed.notify_all();
}

void VirtualBus::Impl::detach (BusSlot& s)
{
    if (! s.plugged)
        return;
    const std::string chain[] = { s.chain.hidraw, s.chain.hid, s.chain.interface, s.chain.usb };
    for (const auto& path : chain) // while the sysfs folders still exist
        umockdev_testbed_uevent (testbed, path.c_str(), "remove");
    if (removalLagMs > 0)
        usleep (useconds_t (removalLagMs) * 1000);
    for (const auto& path : chain)
        umockdev_testbed_remove_device (testbed, path.c_str());
    unlink ((root + s.chain.node).c_str());
    if (s.answers != nullptr)
        stopAnsweringHidrawIoctls (testbed, s.chain.node, *s.answers);
    s.answers.reset();
    hangUp (s);
    s.plugged = false;
    changed.notify_all();
}

void VirtualBus::Impl::startService (BusSlot& s)
{
    for (int* fds : { s.wake, s.kick })
        if (fds[0] < 0 && pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error ("no pipe for the service thread");
    drainPipe (s.wake[0]);
    s.service = std::thread ([this, &s] { serve (s); });
}

void VirtualBus::Impl::stopService (BusSlot& s)
{
    if (! s.service.joinable())
        return;
    const char stop = 1;
    [[maybe_unused]] auto written = write (s.wake[1], &stop, 1);
    s.service.join();
}

bool VirtualBus::inMockEnvironment()
{
    const char* preload = std::getenv ("LD_PRELOAD");
    return preload != nullptr && std::strstr (preload, "libumockdev-preload") != nullptr;
}

void VirtualBus::restartWithPreload (char** argv, const char* who)
{
    if (inMockEnvironment())
        return;
    const char* old = std::getenv ("LD_PRELOAD");
    const std::string preload = std::string ("libumockdev-preload.so.0") + (old != nullptr ? std::string (":") + old : "");
    setenv ("LD_PRELOAD", preload.c_str(), 1);
    // A shared ASan runtime would object to not coming first in the process.
    const char* asan = std::getenv ("ASAN_OPTIONS");
    if (asan == nullptr || std::strstr (asan, "verify_asan_link_order") == nullptr)
        setenv ("ASAN_OPTIONS", (std::string (asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    execv ("/proc/self/exe", argv);
    std::fprintf (stderr, "%s: cannot restart with the umockdev preload: %s\n", who, std::strerror (errno));
    std::exit (2);
}

VirtualBus::VirtualBus() : m_impl (std::make_unique<Impl>())
{
    m_impl->testbed = umockdev_testbed_new(); // also sets UMOCKDEV_DIR for children
    // The faked kernel keeps no udev database: every node it lists reads as
    // one that udev has not set up yet, which a host waits for where udevd
    // runs. Its nodes are set up when announced (UmockdevQuirks.h), so the
    // hosts here and the commands they start are told not to wait.
    setenv ("QDX_UDEV_SETS_UP_NODES", "0", 1);
    gchar* root = umockdev_testbed_get_root_dir (m_impl->testbed);
    m_impl->root = root;
    g_free (root);
}

VirtualBus::~VirtualBus()
{
    for (auto& [id, s] : m_impl->slots)
    {
        m_impl->stopService (*s);
        std::lock_guard<std::mutex> lock (m_impl->mutex);
        m_impl->detach (*s);
        for (int fd : { s->wake[0], s->wake[1], s->kick[0], s->kick[1] })
            if (fd >= 0)
                close (fd);
    }
    g_object_unref (m_impl->testbed);
    if (m_impl->nodesOpen)
        umockdev::setNewNodeMode (0);
}

void VirtualBus::announceChange (int id)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    const BusSlot& s = m_impl->slot (id);
    if (s.plugged)
        umockdev_testbed_uevent (m_impl->testbed, s.chain.hidraw.c_str(), "change");
}

void VirtualBus::answerIoctls (bool on)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->answerIoctls = on;
}

void VirtualBus::openToEveryone (bool nodesToo)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->nodesOpen = nodesToo;
    m_impl->treeOpen = true;
    umockdev::setNewNodeMode (nodesToo ? 0666 : 0); // the nodes to come
    for (auto& [id, s] : m_impl->slots)
        if (nodesToo && s->plugged && s->peerFd >= 0)
            fchmod (s->peerFd, 0666); // the node's terminal, which the testbed's link points to
    openTreeToEveryone (m_impl->root);
}

int VirtualBus::plugController (Simulator& sim, const UsbPlace& place)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    auto s = std::make_unique<BusSlot>();
    s->id = m_impl->nextId++;
    s->place = place;
    s->sim = &sim;
    m_impl->attach (*s);
    m_impl->startService (*s);
    const int id = s->id;
    m_impl->slots.emplace (id, std::move (s));
    return id;
}

int VirtualBus::plugForeign (const UsbPlace& place)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    auto s = std::make_unique<BusSlot>();
    s->id = m_impl->nextId++;
    s->place = place;
    m_impl->attach (*s);
    m_impl->startService (*s);
    const int id = s->id;
    m_impl->slots.emplace (id, std::move (s));
    return id;
}

void VirtualBus::unplug (int id)
{
    BusSlot& s = m_impl->slot (id);
    m_impl->stopService (s);
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->detach (s);
}

void VirtualBus::plugAgain (int id)
{
    BusSlot& s = m_impl->slot (id);
    {
        std::lock_guard<std::mutex> lock (m_impl->mutex);
        if (s.plugged)
            return;
    }
    m_impl->stopService (s); // a device that left by itself has a finished thread
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    if (! s.plugged)
        m_impl->attach (s);
    m_impl->startService (s);
}
} // namespace sim

namespace sim
{
void VirtualBus::setRestartDelay (int ms)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->restartDelayMs = ms;
}

void VirtualBus::setRestartHooks (std::function<void()> leaving, std::function<void()> back)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->leaving = std::move (leaving);
    m_impl->back = std::move (back);
}

void VirtualBus::setRemovalLag (int ms)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->removalLagMs = ms;
}

void VirtualBus::setReturnUnheard (bool unheard)
{
    std::lock_guard<std::mutex> lock (m_impl->mutex);
    m_impl->returnUnheard = unheard;
}

// Every listener's name gone (umockdev::kListenerName): a listener bound
// later gets a name, and events, again.
void VirtualBus::Impl::deafenListeners()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator (root, ignored))
        if (entry.path().filename().string().rfind (umockdev::kListenerName, 0) == 0)
            std::filesystem::remove (entry.path(), ignored);
}
} // namespace sim
