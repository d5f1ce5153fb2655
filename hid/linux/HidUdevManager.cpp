#include "hid/linux/HidRecords.h"

#include <juce_events/juce_events.h>

#include <libudev.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <set>
#include <unistd.h>
#include <vector>

// The manager: a libudev context that enumerates every hidraw device and a
// udev monitor whose "add", "change" and "remove" events reach the message
// thread. When the monitor's buffer overflowed and events were lost, the
// bus is listed again.

namespace
{
std::shared_ptr<HidDevice> knownOrNew (HidManager& manager, udev_device* hidraw)
{
    const char* sysPath = udev_device_get_syspath (hidraw);
    if (sysPath == nullptr)
        return nullptr;
    auto found = manager.devices.find (sysPath);
    if (found != manager.devices.end())
        return found->second;
    auto record = hidMakeDeviceRecord (hidraw);
    if (record != nullptr)
        manager.devices.emplace (record->sysPath, record);
    return record;
}

void onAdded (HidManager& manager, udev_device* hidraw)
{
    auto record = knownOrNew (manager, hidraw);
    if (record != nullptr && manager.matchingCallback != nullptr)
        manager.matchingCallback (manager.matchingContext, kHidSuccess, &manager, record.get());
}

void onRemoved (HidManager& manager, udev_device* hidraw)
{
    const char* sysPath = udev_device_get_syspath (hidraw);
    auto found = sysPath != nullptr ? manager.devices.find (sysPath) : manager.devices.end();
    if (found == manager.devices.end())
        return;
    auto record = found->second; // alive until its removal has been delivered
    manager.devices.erase (found);
    hidDeliverRemoval (*record);
}

HidDeviceSet copyDevices (HidManagerRef manager);

std::atomic<HidMonitorReceive> gMonitorReceive { nullptr };

udev_device* receiveEvent (udev_monitor* monitor)
{
    const HidMonitorReceive replaced = gMonitorReceive.load();
    return replaced != nullptr ? replaced (monitor) : udev_monitor_receive_device (monitor);
}

bool listedNow (const std::set<std::string>& present, const std::string& sysPath)
{
    return present.count (sysPath) != 0;
}

// Events were lost: the kernel's socket buffer overflowed while the message
// thread was busy (a bench plugging many controllers, a restart among them).
// The bus is listed again: what left meanwhile is removed, and every node
// there now is offered as its "add" would have offered it (one the link
// holds or was refused already is not taken or told twice).
void rescanAfterOverflow (HidManager& manager)
{
    const HidDeviceSet now = copyDevices (&manager);
    std::set<std::string> present;
    for (const auto& record : now)
        present.insert (record->sysPath);
    std::vector<std::shared_ptr<HidDevice>> gone;
    for (const auto& [sysPath, record] : manager.devices)
        if (! listedNow (present, sysPath))
            gone.push_back (record);
    for (const auto& record : gone)
    {
        manager.devices.erase (record->sysPath);
        hidDeliverRemoval (*record);
    }
    for (const auto& record : now)
        if (manager.matchingCallback != nullptr)
            manager.matchingCallback (manager.matchingContext, kHidSuccess, &manager, record.get());
}

// Drains every queued event. A notification may release the manager; the
// local owner keeps it alive and a cleared monitor ends the loop.
void onMonitorReadable (const std::weak_ptr<HidManager>& weak)
{
    auto manager = weak.lock();
    while (manager != nullptr && manager->monitor != nullptr)
    {
        errno = 0;
        udev_device* event = receiveEvent (manager->monitor);
        if (event == nullptr && errno == ENOBUFS)
            rescanAfterOverflow (*manager);
        if (event == nullptr)
            return;
        const char* action = udev_device_get_action (event);
        // A "change" follows rules applied again (udevadm trigger), e.g. a
        // udev rule installed while the controller was plugged in: a node
        // that could not be opened may be opened now, so it is offered again.
        if (action != nullptr && (std::strcmp (action, "add") == 0 || std::strcmp (action, "change") == 0))
            onAdded (*manager, event);
        else if (action != nullptr && std::strcmp (action, "remove") == 0)
            onRemoved (*manager, event);
        udev_device_unref (event);
    }
}

std::atomic<int> gUdevSetsUpNodes { -1 }; // -1: as the system says

// udevd runs here (its control socket exists, as libudev itself checks):
// it applies its rules to each new node, the access rule among them, before
// it marks the node initialised and announces it. Without udevd (a chroot, a
// container) no node is ever initialised, nor needs to be waited for.
// QDX_UDEV_SETS_UP_NODES=0 (or 1) overrides the socket's word where it
// tells wrong: a /dev whose nodes this udevd never sees (the simulator's
// faked kernel sets it), a container that shares the host's /run.
bool udevSetsUpNodes()
{
    const int assumed = gUdevSetsUpNodes.load();
    if (assumed >= 0)
        return assumed != 0;
    const char* setting = std::getenv ("QDX_UDEV_SETS_UP_NODES");
    if (setting != nullptr && (std::strcmp (setting, "0") == 0 || std::strcmp (setting, "1") == 0))
        return setting[0] == '1';
    return ::access ("/run/udev/control", F_OK) == 0;
}

// A node listed before udev has set it up may still be root-only while its
// access rule is applied: opened now it would be refused, and the user told
// to install a rule that is there. It is left to its "add" event.
bool setUp (const HidManager& manager, udev_device* hidraw)
{
    return ! manager.awaitsUdev || udev_device_get_is_initialized (hidraw) > 0;
}

HidManagerRef createManager()
{
    udev* context = udev_new();
    if (context == nullptr)
        return nullptr;
    auto manager = std::make_shared<HidManager>();
    manager->context = context;
    manager->awaitsUdev = udevSetsUpNodes();
    manager->self = manager;
    return manager.get();
}

HidResult openManager (HidManagerRef manager)
{
    if (manager == nullptr)
        return kHidErrorBadArgument;
    errno = 0;
    udev_monitor* monitor = udev_monitor_new_from_netlink (manager->context, "udev");
    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving (monitor) < 0)
    {
        const HidResult result = errno != 0 ? hidResultFromErrno (errno) : kHidErrorOther;
        udev_monitor_unref (monitor);
        return result == kHidSuccess ? kHidErrorOther : result;
    }
    manager->monitor = monitor;
    return kHidSuccess;
}

void releaseManager (HidManagerRef manager)
{
    if (manager == nullptr)
        return;
    if (manager->scheduled)
        juce::LinuxEventLoop::unregisterFdCallback (udev_monitor_get_fd (manager->monitor));
    manager->scheduled = false;
    manager->matchingCallback = nullptr;
    for (auto& entry : manager->devices)
        hidCloseDevice (entry.second.get());
    manager->devices.clear();
    udev_monitor_unref (manager->monitor);
    manager->monitor = nullptr;
    udev_unref (manager->context);
    manager->context = nullptr;
    manager->self.reset(); // frees it unless a monitor callback still holds it
}

HidDeviceSet copyDevices (HidManagerRef manager)
{
    HidDeviceSet result;
    udev_enumerate* enumerate = manager != nullptr ? udev_enumerate_new (manager->context) : nullptr;
    if (enumerate == nullptr)
        return result;
    udev_enumerate_add_match_subsystem (enumerate, "hidraw");
    udev_enumerate_scan_devices (enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
    {
        udev_device* hidraw = udev_device_new_from_syspath (manager->context, udev_list_entry_get_name (entry));
        if (hidraw == nullptr)
            continue;
        if (setUp (*manager, hidraw))
            if (auto record = knownOrNew (*manager, hidraw))
                result.push_back (record);
        udev_device_unref (hidraw);
    }
    udev_enumerate_unref (enumerate);
    return result;
}

void registerDeviceMatchingCallback (HidManagerRef manager, HidDeviceMatchingCallback callback, void* context)
{
    if (manager == nullptr)
        return;
    manager->matchingCallback = callback;
    manager->matchingContext = callback != nullptr ? context : nullptr;
}

void scheduleManager (HidManagerRef manager)
{
    if (manager == nullptr || manager->monitor == nullptr || manager->scheduled)
        return;
    manager->scheduled = true;
    std::weak_ptr<HidManager> weak = manager->self;
    juce::LinuxEventLoop::registerFdCallback (
        udev_monitor_get_fd (manager->monitor), [weak] (int) { onMonitorReadable (weak); }, POLLIN);
}

bool getProperty (HidDeviceRef device, HidProperty property, std::int32_t& value)
{
    return device != nullptr && device->property (property, value);
}

const char* getNodePath (HidDeviceRef device)
{
    return device != nullptr ? device->nodePath.c_str() : "";
}

const char* getLocation (HidDeviceRef device)
{
    return device != nullptr ? device->location.c_str() : "";
}
} // namespace

void hidReplaceMonitorReceive (HidMonitorReceive receive)
{
    gMonitorReceive.store (receive);
}

void hidAssumeUdevSetsUpNodes (std::optional<bool> assumed)
{
    gUdevSetsUpNodes.store (assumed.has_value() ? (*assumed ? 1 : 0) : -1);
}

const HidPlatform& hidSystemPlatform()
{
    static const HidPlatform udevBackend {
        createManager,
        openManager,
        releaseManager,
        copyDevices,
        getProperty,
        getNodePath,
        getLocation,
        registerDeviceMatchingCallback,
        scheduleManager,
        hidOpenDevice,
        hidRegisterRemovalCallback,
        hidRegisterInputReportCallback,
        hidScheduleDevice,
        hidCloseDevice,
        hidSetReport,
    };
    return udevBackend;
}
