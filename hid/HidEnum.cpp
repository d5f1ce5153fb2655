/*
 * Keeps a global snapshot of the platform's HID devices, sorted by location ID, behind a
 * first/next iteration interface. HIDBuildMultiDeviceList creates and opens the manager once,
 * applies any vendor/product filter that HIDMatchOnly recorded, and then rebuilds the snapshot.
 * gDeviceIndex remembers the iteration position, so HIDGetNextDevice usually steps forward
 * directly and searches only when handed some other device. The property readers return 0 for a
 * null device or a property that was not read.
 */
#include "hid/HidEnum.h"

#include <algorithm>
#include <cstdio>

HidManagerRef gIOHIDManagerRef = nullptr;
HidDeviceSet* gDeviceCFArrayRef = nullptr;
long gDeviceIndex = 0;

namespace
{
const char* const kBuildSignature = "Boolean HIDBuildMultiDeviceList(const UInt32 *, const UInt32 *, int)";

long readProperty (HidDeviceRef device, HidProperty property)
{
    std::int32_t value = 0;
    if (device == nullptr || ! hidPlatform().getProperty (device, property, value))
        return 0;
    // The value passes through uint32, so a negative int32 comes back unsigned: -1 becomes
    // 4294967295 where long is wider than 32 bits.
    return static_cast<long> (static_cast<std::uint32_t> (value));
}

long snapshotSize()
{
    return gDeviceCFArrayRef != nullptr ? static_cast<long> (gDeviceCFArrayRef->size()) : 0;
}

HidDeviceRef deviceAt (long index)
{
    return index >= 0 && index < snapshotSize() ? (*gDeviceCFArrayRef)[static_cast<std::size_t> (index)].get()
                                                : nullptr;
}
} // namespace

namespace
{
struct MatchedIds
{
    bool set = false;
    std::int32_t vendor = 0, product = 0;
};
MatchedIds gMatched;

void applyMatchedIds()
{
    // Applied only once both a filter and a manager exist, so a HIDMatchOnly call made before the
    // build is applied by the build right after the manager opens.
    if (gMatched.set && gIOHIDManagerRef != nullptr && hidPlatform().matchOnly != nullptr)
        hidPlatform().matchOnly (gIOHIDManagerRef, gMatched.vendor, gMatched.product);
}
} // namespace

void HIDMatchOnly (std::int32_t vendorId, std::int32_t productId)
{
    gMatched = { true, vendorId, productId };
    applyMatchedIds();
}

bool HIDBuildMultiDeviceList (const std::uint32_t*, const std::uint32_t*, int)
{
    // An existing manager is reused, and the snapshot is rebuilt on every call.
    const bool existed = gIOHIDManagerRef != nullptr;
    if (! existed)
    {
        gIOHIDManagerRef = hidPlatform().createManager();
        if (gIOHIDManagerRef == nullptr)
        {
            std::fprintf (stderr, "%s: Couldn\u2019t create a IOHIDManager.", kBuildSignature);
            return false;
        }
        if (hidPlatform().openManager (gIOHIDManagerRef) != kHidSuccess)
        {
            std::fprintf (stderr, "%s: Couldn\u2019t open IOHIDManager.", kBuildSignature);
            return false;
        }
        applyMatchedIds();
    }
    HIDRebuildDevices();
    return true;
}

bool HIDBuildDeviceList (std::uint32_t usagePage, std::uint32_t usage)
{
    return HIDBuildMultiDeviceList (&usagePage, &usage, 1);
}

void HIDRebuildDevices()
{
    HidDeviceSet copied = hidPlatform().copyDevices (gIOHIDManagerRef);
    // An empty answer from the platform leaves the previous snapshot in place.
    if (copied.empty())
        return;
    HIDReleaseDeviceList();
    gDeviceCFArrayRef = new HidDeviceSet();
    for (const auto& device : copied)
        CFSetApplierFunctionCopyToCFArray (device, gDeviceCFArrayRef);
    // stable_sort keeps the platform's order among devices with equal location IDs.
    std::stable_sort (gDeviceCFArrayRef->begin(), gDeviceCFArrayRef->end(),
                      [] (const auto& a, const auto& b)
                      { return CFDeviceArrayComparatorFunction (a.get(), b.get(), nullptr) < 0; });
}

void HIDReleaseDeviceList()
{
    delete gDeviceCFArrayRef;
    gDeviceCFArrayRef = nullptr;
}

HidDeviceRef HIDGetFirstDevice()
{
    gDeviceIndex = 0;
    return deviceAt (0);
}

HidDeviceRef HIDGetNextDevice (HidDeviceRef device)
{
    if (device == nullptr || gDeviceCFArrayRef == nullptr)
        return nullptr;
    if (gDeviceIndex < 0 || gDeviceIndex >= snapshotSize())
        return nullptr;
    if (deviceAt (gDeviceIndex) == device)
    {
        ++gDeviceIndex;
        return deviceAt (gDeviceIndex);
    }
    // When the device is not where the index points, a linear search finds it; a device missing
    // from the snapshot leaves the index at -1, and the call returns null.
    gDeviceIndex = -1;
    for (long k = 0; k < snapshotSize(); ++k)
        if (deviceAt (k) == device)
        {
            gDeviceIndex = k + 1;
            break;
        }
    return deviceAt (gDeviceIndex);
}

long IOHIDDevice_GetVendorID (HidDeviceRef device) { return readProperty (device, HidProperty::VendorID); }
long IOHIDDevice_GetProductID (HidDeviceRef device) { return readProperty (device, HidProperty::ProductID); }
long IOHIDDevice_GetVersionNumber (HidDeviceRef device) { return readProperty (device, HidProperty::VersionNumber); }
long IOHIDDevice_GetLocationID (HidDeviceRef device) { return readProperty (device, HidProperty::LocationID); }
std::string hidDeviceLocation (HidDeviceRef device) { return hidPlatform().getLocation (device); }
long hidDeviceNumber (HidDeviceRef device) { return readProperty (device, HidProperty::DeviceNumber); }

int CFDeviceArrayComparatorFunction (HidDeviceRef first, HidDeviceRef second, void*)
{
    const long a = IOHIDDevice_GetLocationID (first);
    const long b = IOHIDDevice_GetLocationID (second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void CFSetApplierFunctionCopyToCFArray (const std::shared_ptr<HidDevice>& device, void* context)
{
    static_cast<HidDeviceSet*> (context)->push_back (device);
}
