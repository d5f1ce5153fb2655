#include "hid/linux/HidRecords.h"

#include <juce_events/juce_events.h>

#include <libudev.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>

// The manager: a libudev context that enumerates every hidraw device and a
// udev monitor whose "add", "change" and "remove" events reach the message
// thread.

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

// Drains every queued event. A notification may release the manager; the
// local owner keeps it alive and a cleared monitor ends the loop.
void onMonitorReadable (const std::weak_ptr<HidManager>& weak)
{
    auto manager = weak.lock();
    while (manager != nullptr && manager->monitor != nullptr)
    {
        udev_device* event = udev_monitor_receive_device (manager->monitor);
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

HidManagerRef createManager()
{
    udev* context = udev_new();
    if (context == nullptr)
        return nullptr;
    auto manager = std::make_shared<HidManager>();
    manager->context = context;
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
