#pragma once

#include "hid/HidPlatform.h"

#include <cstdint>
#include <string>

// The process-wide HID manager, a snapshot of its devices sorted by USB
// location, a cursor to walk it, and the numeric device properties. Opens,
// reads and writes no device. Message thread only; the globals are not locked.

// The one manager of the process, null until first built. Created and
// opened once; HidUtil clears it when it is destroyed.
extern HidManagerRef gIOHIDManagerRef;

// The current snapshot sorted by "LocationID", or null when there is none.
// Device references handed out by the walk are borrowed from it.
extern HidDeviceSet* gDeviceCFArrayRef;

// Cursor of the walk; -1 after asking for a device that was not found.
extern long gDeviceIndex;

// Builds (first call) or reuses the manager and rebuilds the snapshot. The
// usage criteria are accepted for the callers' sake, but every hidraw device
// matches: usages would need the report descriptor, which no caller wants.
bool HIDBuildMultiDeviceList (const std::uint32_t* usagePages, const std::uint32_t* usages, int count);
bool HIDBuildDeviceList (std::uint32_t usagePage, std::uint32_t usage);

// From now on the manager lists only devices of this vendor and product
// (HidPlatform::matchOnly, where the backend has it), the one built later too.
void HIDMatchOnly (std::int32_t vendorId, std::int32_t productId);

// Replaces the snapshot; keeps the old one when the manager finds no device.
void HIDRebuildDevices();
void HIDReleaseDeviceList();

HidDeviceRef HIDGetFirstDevice();
HidDeviceRef HIDGetNextDevice (HidDeviceRef device);

// 0 for a null device or a missing property; otherwise the 32-bit value
// with the upper half of the long always 0.
long IOHIDDevice_GetVendorID (HidDeviceRef device);
long IOHIDDevice_GetProductID (HidDeviceRef device);
long IOHIDDevice_GetVersionNumber (HidDeviceRef device);
long IOHIDDevice_GetLocationID (HidDeviceRef device);
// The device's USB location as text ("1-2.3", see HidLocation.h); "" for a
// null device or one not on USB.
std::string hidDeviceLocation (HidDeviceRef device);
// The USB device number the bus gave the device when it arrived: with the
// location it tells one plug-in from the next at the same place.
long hidDeviceNumber (HidDeviceRef device);

// Sort order of the snapshot: -1, 0 or +1 by location; the context is unused.
int CFDeviceArrayComparatorFunction (HidDeviceRef first, HidDeviceRef second, void* context);
// Appends one device of a copied set to the snapshot array given as context.
void CFSetApplierFunctionCopyToCFArray (const std::shared_ptr<HidDevice>& device, void* context);
