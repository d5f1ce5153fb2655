#include "hid/windows/HidInterfacePaths.h"
#include "hid/windows/HidRecords.h"

#include <juce_events/juce_events.h>

#include <dbt.h>
// hid.dll's header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

// The manager: the HID interfaces SetupAPI lists, and a message-only window
// of the message thread that Windows tells of every HID interface arriving
// or leaving (WM_DEVICECHANGE). The window's messages are dispatched by the
// message thread's own loop, so the notifications need no hand-over.

namespace
{
const wchar_t* const kWindowClass = L"QDXVemo4HidWatch";

// Whether the manager lists this interface, told from its path alone: a
// foreign device is never opened nor asked for its serial number, which a
// misbehaving one can hold for seconds.
bool matched (const HidManager& manager, const std::wstring& path)
{
    int vendor = 0, product = 0;
    return ! manager.only.has_value()
        || (hidIdsFromInterfacePath (hidPathKey (path), vendor, product)
            && std::make_pair (vendor, product) == *manager.only);
}

std::shared_ptr<HidDevice> knownOrNew (HidManager& manager, const std::wstring& path, DWORD devInst)
{
    const std::string key = hidPathKey (path);
    const auto found = manager.devices.find (key);
    if (found != manager.devices.end())
        return found->second;
    auto record = hidMakeDeviceRecord (path, devInst);
    if (record != nullptr)
        manager.devices.emplace (key, record);
    return record;
}

// An arrival at a path already known is a new plug-in whose departure was
// not heard (HidPlugInNumbers): the earlier one left. One that a link holds
// open is left to the link, whose handle fails if it went.
void forgetEarlierPlugIn (HidManager& manager, const std::string& key)
{
    const auto found = manager.devices.find (key);
    const bool heldOpen = found != manager.devices.end() && found->second->handle.load() != INVALID_HANDLE_VALUE;
    hidPlugInNumbers().arrived (key, heldOpen);
    if (found == manager.devices.end() || heldOpen)
        return;
    auto earlier = found->second;
    manager.devices.erase (found);
    hidDeliverRemoval (*earlier);
}

void onArrived (HidManager& manager, const std::wstring& path)
{
    if (! matched (manager, path))
        return;
    DWORD devInst = 0;
    const std::string key = hidPathKey (path);
    forgetEarlierPlugIn (manager, key);
    for (const auto& entry : hidListInterfaces()) // the arrival names the path only
        if (hidPathKey (entry.first) == key)
            devInst = entry.second;
    auto record = knownOrNew (manager, path, devInst);
    if (record != nullptr && ! manager.scheduled)
        manager.arrivedBeforeSchedule.push_back (path);
    else if (record != nullptr && manager.matchingCallback != nullptr)
        manager.matchingCallback (manager.matchingContext, kHidSuccess, &manager, record.get());
}

void onRemoved (HidManager& manager, const std::wstring& path)
{
    const std::string key = hidPathKey (path);
    hidPlugInNumbers().removed (key);
    const auto found = manager.devices.find (key);
    if (found == manager.devices.end())
        return;
    auto record = found->second; // alive until its removal has been delivered
    manager.devices.erase (found);
    hidDeliverRemoval (*record);
}

LRESULT CALLBACK onWindowMessage (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* manager = reinterpret_cast<HidManager*> (GetWindowLongPtrW (window, GWLP_USERDATA));
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*> (lParam);
    if (message != WM_DEVICECHANGE || manager == nullptr || header == nullptr
        || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return DefWindowProcW (window, message, wParam, lParam);
    const std::wstring path = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*> (header)->dbcc_name;
    auto keepAlive = manager->self; // a notification may release the manager
    if (wParam == DBT_DEVICEARRIVAL)
        onArrived (*manager, path);
    else if (wParam == DBT_DEVICEREMOVECOMPLETE)
        onRemoved (*manager, path);
    return TRUE;
}

HWND makeWatchWindow (HidManager& manager)
{
    static const ATOM windowClass = [] {
        WNDCLASSEXW description {};
        description.cbSize = sizeof (description);
        description.lpfnWndProc = onWindowMessage;
        description.hInstance = GetModuleHandleW (nullptr);
        description.lpszClassName = kWindowClass;
        return RegisterClassExW (&description);
    }();
    if (windowClass == 0)
        return nullptr;
    HWND window = CreateWindowExW (0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW (nullptr), nullptr);
    if (window != nullptr)
        SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (&manager));
    return window;
}

HidManagerRef createManager()
{
    auto manager = std::make_shared<HidManager>();
    manager->self = manager;
    return manager.get();
}

// The window and its registration are made here, on the message thread,
// before the first enumeration: an arrival meanwhile waits in the thread's
// queue and is told once the manager is scheduled.
HidResult openManager (HidManagerRef manager)
{
    if (manager == nullptr)
        return kHidErrorBadArgument;
    manager->window = makeWatchWindow (*manager);
    if (manager->window == nullptr)
        return hidResultFromWinError (GetLastError());
    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid (&filter.dbcc_classguid);
    manager->notification = RegisterDeviceNotificationW (manager->window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (manager->notification != nullptr)
        return kHidSuccess;
    const HidResult result = hidResultFromWinError (GetLastError());
    DestroyWindow (std::exchange (manager->window, nullptr));
    return result == kHidSuccess ? kHidErrorOther : result;
}

void releaseManager (HidManagerRef manager)
{
    if (manager == nullptr)
        return;
    if (manager->notification != nullptr)
        UnregisterDeviceNotification (std::exchange (manager->notification, nullptr));
    if (manager->window != nullptr)
        DestroyWindow (std::exchange (manager->window, nullptr));
    manager->scheduled = false;
    manager->matchingCallback = nullptr;
    for (auto& entry : manager->devices)
        hidCloseDevice (entry.second.get());
    manager->devices.clear();
    manager->self.reset(); // frees it unless a notification under way still holds it
}

HidDeviceSet copyDevices (HidManagerRef manager)
{
    HidDeviceSet result;
    if (manager == nullptr)
        return result;
    for (const auto& entry : hidListInterfaces())
        if (matched (*manager, entry.first))
            if (auto record = knownOrNew (*manager, entry.first, entry.second))
                result.push_back (record);
    return result;
}

void matchOnly (HidManagerRef manager, std::int32_t vendorId, std::int32_t productId)
{
    if (manager != nullptr)
        manager->only = std::make_pair ((int) vendorId, (int) productId);
}

void registerDeviceMatchingCallback (HidManagerRef manager, HidDeviceMatchingCallback callback, void* context)
{
    if (manager == nullptr)
        return;
    manager->matchingCallback = callback;
    manager->matchingContext = callback != nullptr ? context : nullptr;
}

void tellEarlyArrivals (const std::weak_ptr<HidManager>& weak)
{
    auto manager = weak.lock();
    if (manager == nullptr)
        return;
    for (const auto& path : std::exchange (manager->arrivedBeforeSchedule, {}))
    {
        const auto found = manager->devices.find (hidPathKey (path));
        if (found != manager->devices.end() && manager->matchingCallback != nullptr)
            manager->matchingCallback (manager->matchingContext, kHidSuccess, manager.get(), found->second.get());
    }
}

void scheduleManager (HidManagerRef manager)
{
    if (manager == nullptr || manager->window == nullptr || manager->scheduled)
        return;
    manager->scheduled = true;
    if (! manager->arrivedBeforeSchedule.empty())
    {
        std::weak_ptr<HidManager> weak = manager->self;
        juce::MessageManager::callAsync ([weak] { tellEarlyArrivals (weak); });
    }
}

bool getProperty (HidDeviceRef device, HidProperty property, std::int32_t& value)
{
    return device != nullptr && device->property (property, value);
}

const char* getNodePath (HidDeviceRef device)
{
    return device != nullptr ? device->pathText.c_str() : "";
}

const char* getLocation (HidDeviceRef device)
{
    return device != nullptr ? device->location.c_str() : "";
}
} // namespace

const HidPlatform& hidSystemPlatform()
{
    static const HidPlatform windowsBackend {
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
        matchOnly,
    };
    return windowsBackend;
}
