/*
 * Turns a udev hidraw device into a HidDevice record: the node and sysfs paths first, then
 * whatever properties its hid and usb_device parents yield. Every number goes through
 * parseUnsigned, which accepts text only when all of it is consumed (trailing newlines or spaces
 * aside) and the value fits in 32 bits. A missing parent or an unreadable attribute leaves that
 * property unset and does not fail the record.
 */
#include "hid/linux/HidRecords.h"

#include "hid/HidLocation.h"

#include <libudev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads the properties of a hidraw device from its sysfs parents: the hid
// device's HID_ID (BUS:VENDOR:PRODUCT in hexadecimal) and the usb_device's
// bcdDevice, busnum, devpath and devnum. Devices not on USB have no
// version and no location.

namespace
{
// Null or empty text is refused. Trailing newlines and spaces are skipped because sysfs attributes
// end in one, so "1a86\n" in base 16 gives 0x1A86, while "12x" fails on the leftover 'x'.
bool parseUnsigned (const char* text, int base, unsigned long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtoul sets errno only on overflow, so errno is cleared first to tell an ERANGE from this
    // call apart from an older value.
    errno = 0;
    value = std::strtoul (text, &end, base);
    while (end != nullptr && (*end == '\n' || *end == ' '))
        ++end;
    // The 0xFFFFFFFF bound lets callers cast the value to a 32-bit type without losing bits.
    return errno == 0 && end != text && *end == '\0' && value <= 0xFFFFFFFFul;
}

void readHidParent (udev_device* hidraw, HidDevice& device)
{
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype (hidraw, "hid", nullptr);
    std::int32_t vendor = 0, product = 0;
    // Vendor and product are set together or not at all.
    if (hid != nullptr && hidParseHidId (udev_device_get_property_value (hid, "HID_ID"), vendor, product))
    {
        device.setProperty (HidProperty::VendorID, vendor);
        device.setProperty (HidProperty::ProductID, product);
    }
}

void readUsbParent (udev_device* hidraw, HidDevice& device)
{
    // A device not on USB has no usb_device parent, so its version, packed location, location text
    // and device number are never set.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_device");
    if (usb == nullptr)
        return;
    std::int32_t value = 0;
    if (hidParseHex (udev_device_get_sysattr_value (usb, "bcdDevice"), value))
        device.setProperty (HidProperty::VersionNumber, value);
    const char* busnum = udev_device_get_sysattr_value (usb, "busnum");
    const char* devpath = udev_device_get_sysattr_value (usb, "devpath");
    if (hidParseLocation (busnum, devpath, value))
        device.setProperty (HidProperty::LocationID, value);
    // The text is assigned even when the packed form failed; hidLocationText itself yields "" for
    // input it rejects.
    device.location = hidLocationText (busnum, devpath);
    unsigned long devnum = 0;
    if (parseUnsigned (udev_device_get_sysattr_value (usb, "devnum"), 10, devnum))
        device.setProperty (HidProperty::DeviceNumber, static_cast<std::int32_t> (devnum));
}
} // namespace

bool hidParseHex (const char* text, std::int32_t& value)
{
    unsigned long parsed = 0;
    if (! parseUnsigned (text, 16, parsed))
        return false;
    // Going through uint32_t keeps the bit pattern, so a value above 0x7FFFFFFF is kept in the
    // int32 as-is.
    value = static_cast<std::int32_t> (static_cast<std::uint32_t> (parsed));
    return true;
}

bool hidParseHidId (const char* text, std::int32_t& vendor, std::int32_t& product)
{
    unsigned bus = 0, v = 0, p = 0;
    int consumed = 0;
    // %n records how far the three fields reached. For example, "0003:00001209:000001A0" gives bus
    // 3, vendor 0x1209 and product 0x1A0; the bus is read but dropped.
    if (text == nullptr || std::sscanf (text, "%x:%x:%x%n", &bus, &v, &p, &consumed) != 3)
        return false;
    // Only a newline or the end may follow the product, so extra trailing fields are rejected.
    if (text[consumed] != '\0' && text[consumed] != '\n')
        return false;
    vendor = static_cast<std::int32_t> (v);
    product = static_cast<std::int32_t> (p);
    return true;
}

// The bus number fills bits 31..24; each port of the path ("2.4") takes one
// hexadecimal digit from bit 23 downwards, so bus 1, "2.4" gives 0x01240000.
// Deeper paths than six ports keep their first six.
bool hidParseLocation (const char* busnum, const char* devpath, std::int32_t& location)
{
    unsigned long bus = 0;
    if (! parseUnsigned (busnum, 10, bus) || devpath == nullptr || *devpath == '\0')
        return false;
    std::uint32_t result = static_cast<std::uint32_t> (bus & 0xFF) << 24;
    int shift = 20;
    const char* p = devpath;
    while (*p != '\0' && *p != '\n')
    {
        char* end = nullptr;
        const unsigned long port = std::strtoul (p, &end, 10);
        // Each port must end at '.', a newline or the end, so "2.x" or an empty port fails the
        // whole path.
        if (end == p || (*end != '.' && *end != '\0' && *end != '\n'))
            return false;
        if (shift >= 0)
            result |= static_cast<std::uint32_t> (port & 0xF) << shift;
        shift -= 4;
        // After a dot the next port starts; at a newline the loop ends.
        p = *end == '.' ? end + 1 : end;
    }
    location = static_cast<std::int32_t> (result);
    return true;
}

std::string hidLocationText (const char* busnum, const char* devpath)
{
    auto trimmed = [] (const char* text) {
        std::string s = text != nullptr ? text : "";
        while (! s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    };
    // For example, busnum "1\n" and devpath "2.3\n" become "1-2.3", which is kept only if
    // hidLocationValid accepts it.
    const std::string text = trimmed (busnum) + "-" + trimmed (devpath);
    return hidLocationValid (text) ? text : std::string();
}

std::shared_ptr<HidDevice> hidMakeDeviceRecord (udev_device* hidraw)
{
    const char* node = udev_device_get_devnode (hidraw);
    // A device with no node is the only case that yields no record.
    if (node == nullptr)
        return nullptr;
    auto device = std::make_shared<HidDevice>();
    // sysPath is the key under which the manager stores and finds the record.
    device->sysPath = udev_device_get_syspath (hidraw);
    device->nodePath = node;
    readHidParent (hidraw, *device);
    readUsbParent (hidraw, *device);
    return device;
}
