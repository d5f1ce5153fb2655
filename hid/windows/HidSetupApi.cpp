#include "hid/windows/HidInterfacePaths.h"
#include "hid/windows/HidLocationPaths.h"
#include "hid/windows/HidRecords.h"

#include "hid/HidLocation.h"

#include <initguid.h> // the property keys below are defined here, once
#include <cfgmgr32.h>
#include <devpkey.h>
// hid.dll's header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>
#include <usbiodef.h>

// What SetupAPI, cfgmgr32 and hid.dll tell of a HID interface: the list of
// those present, vendor, product and version, and the USB place.

namespace
{
struct DeviceList
{
    HDEVINFO set;
    explicit DeviceList (const GUID& guid)
        : set (SetupDiGetClassDevsW (&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~DeviceList()
    {
        if (set != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList (set);
    }
};

// Every interface of the class: its path and its device instance.
std::vector<std::pair<std::wstring, DWORD>> interfacesOf (const GUID& guid)
{
    std::vector<std::pair<std::wstring, DWORD>> found;
    DeviceList list (guid);
    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof (data);
    for (DWORD i = 0; list.set != INVALID_HANDLE_VALUE && SetupDiEnumDeviceInterfaces (list.set, nullptr, &guid, i, &data); ++i)
    {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW (list.set, &data, nullptr, 0, &required, nullptr);
        if (required < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<std::uint8_t> storage (required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (storage.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info {};
        info.cbSize = sizeof (info);
        if (SetupDiGetDeviceInterfaceDetailW (list.set, &data, detail, required, nullptr, &info))
            found.emplace_back (detail->DevicePath, info.DevInst);
    }
    return found;
}

std::string narrow (const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char> (*text) : '?';
    return out;
}

// The first of a node's location paths that goes through a USB root hub.
bool portChainOf (DEVINST node, UsbPortChain& chain)
{
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    if (CM_Get_DevNode_PropertyW (node, &DEVPKEY_Device_LocationPaths, &type, nullptr, &size, 0) != CR_BUFFER_SMALL
        || type != DEVPROP_TYPE_STRING_LIST)
        return false;
    std::vector<wchar_t> paths (size / sizeof (wchar_t) + 1, 0);
    if (CM_Get_DevNode_PropertyW (node, &DEVPKEY_Device_LocationPaths, &type,
                                  reinterpret_cast<PBYTE> (paths.data()), &size, 0) != CR_SUCCESS)
        return false;
    for (const wchar_t* p = paths.data(); *p != 0; p += wcslen (p) + 1)
        if (hidParseLocationPath (narrow (p), chain))
            return true;
    return false;
}

// The machine's USB host controllers, by their own location paths.
std::vector<std::string> hostControllers()
{
    std::vector<std::string> hosts;
    for (const auto& entry : interfacesOf (GUID_DEVINTERFACE_USB_HOST_CONTROLLER))
    {
        DEVPROPTYPE type = 0;
        wchar_t paths[512] = {};
        ULONG size = sizeof (paths) - sizeof (wchar_t);
        if (CM_Get_DevNode_PropertyW (entry.second, &DEVPKEY_Device_LocationPaths, &type,
                                      reinterpret_cast<PBYTE> (paths), &size, 0) == CR_SUCCESS
            && type == DEVPROP_TYPE_STRING_LIST)
            hosts.push_back (narrow (paths));
    }
    return hosts;
}
} // namespace

// Message thread only.
HidPlugInNumbers& hidPlugInNumbers()
{
    static HidPlugInNumbers numbers;
    return numbers;
}

namespace
{
// The place on the USB tree, from the interface's node or its nearest parent
// that has one (the HID node hangs below the USB interface and device).
std::string usbLocation (DEVINST node)
{
    UsbPortChain chain;
    for (int depth = 0; depth < 4; ++depth)
    {
        if (portChainOf (node, chain))
            return hidLocationFromChain (chain, hostControllers());
        DEVINST parent = 0;
        if (CM_Get_Parent (&parent, node, 0) != CR_SUCCESS)
            break;
        node = parent;
    }
    return {};
}

// A bus that presents devices without a USB tree (Wine's HID bus, which
// serves the host's hidraw nodes) leaves the serial number as the only text
// of the device's own; where it reads as a location, it is taken as one.
std::string serialAsLocation (HANDLE handle)
{
    wchar_t serial[128] = {};
    if (! HidD_GetSerialNumberString (handle, serial, sizeof (serial) - sizeof (wchar_t)))
        return {};
    const std::string text = narrow (serial);
    return hidLocationValid (text) ? text : std::string();
}

void readAttributes (HANDLE handle, HidDevice& record)
{
    HIDD_ATTRIBUTES attributes {};
    attributes.Size = sizeof (attributes);
    if (! HidD_GetAttributes (handle, &attributes))
        return;
    record.setProperty (HidProperty::VendorID, attributes.VendorID);
    record.setProperty (HidProperty::ProductID, attributes.ProductID);
    record.setProperty (HidProperty::VersionNumber, attributes.VersionNumber);
}

// The device instance ID ("HID\\VID_1209&PID_01A0\\7&2A7E3B1&0&0000"), which
// stays while the device is plugged in the same way; the interface path when
// the instance is not known.
std::string instanceIdOf (DWORD devInst, const std::string& pathKey)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (devInst != 0 && CM_Get_Device_IDW (devInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS)
        return narrow (id);
    return pathKey;
}

// LocationID packs the ports one hexadecimal digit each below the bus in the
// top byte, as the snapshot's order expects.
std::int32_t packedLocation (const std::string& text)
{
    std::uint32_t packed = 0;
    int shift = 24;
    std::uint32_t number = 0;
    for (char c : text + ".")
    {
        if (c >= '0' && c <= '9')
            number = number * 10 + static_cast<std::uint32_t> (c - '0');
        else if (shift >= 0)
        {
            packed |= (shift == 24 ? (number & 0xFF) : (number & 0xF)) << shift;
            shift -= 4;
            number = 0;
        }
    }
    return static_cast<std::int32_t> (packed);
}
} // namespace

std::vector<std::pair<std::wstring, DWORD>> hidListInterfaces()
{
    GUID hid {};
    HidD_GetHidGuid (&hid);
    auto found = interfacesOf (hid);
    std::vector<std::string> keys;
    for (const auto& entry : found)
        keys.push_back (hidPathKey (entry.first));
    hidPlugInNumbers().listed (keys);
    return found;
}

std::shared_ptr<HidDevice> hidMakeDeviceRecord (const std::wstring& interfacePath, DWORD devInst)
{
    // No access asked for: attributes are readable while another program
    // holds the device, and our open for reports comes later.
    HANDLE handle = CreateFileW (interfacePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto record = std::make_shared<HidDevice>();
    record->interfacePath = interfacePath;
    record->key = hidPathKey (interfacePath);
    record->pathText = narrow (interfacePath.c_str());
    readAttributes (handle, *record);
    record->location = devInst != 0 ? usbLocation (devInst) : std::string();
    if (record->location.empty())
        record->location = serialAsLocation (handle);
    if (record->location.empty())
        record->location = hidStandInLocation (instanceIdOf (devInst, record->key));
    CloseHandle (handle);
    if (! record->location.empty())
        record->setProperty (HidProperty::LocationID, packedLocation (record->location));
    record->setProperty (HidProperty::DeviceNumber, hidPlugInNumbers().numberOf (record->key));
    return record;
}
