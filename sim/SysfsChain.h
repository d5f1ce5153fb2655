#pragma once

#include "sim/VirtualBus.h"

#include <string>

// The sysfs devices that make one USB HID device, as a umockdev description.
namespace sim
{
struct SysfsChain
{
    std::string usb;         // usb_device
    std::string interface;   // usb_interface
    std::string hid;         // hid device 0003:VVVV:PPPP.NNNN
    std::string hidraw;      // hidraw/hidrawN
    std::string node;        // /dev/hidrawN
    std::string description; // umockdev_testbed_add_from_string input, parents first
    // What the hid device says of itself, in sysfs and to the node's ioctls.
    std::string hidName;     // HID_NAME: manufacturer and product
    std::string hidPhys;     // HID_PHYS: where it is plugged
    std::string hidUniq;     // HID_UNIQ: its serial number (see makeSysfsChain)
};

struct ChainNumbers
{
    int hidrawMinor = 0; // N of hidrawN
    int hidSequence = 1; // NNNN of the hid device name
    int devnum = 2;      // USB device number on its bus
};

SysfsChain makeSysfsChain (const UsbPlace& place, const ChainNumbers& numbers, bool controller);
} // namespace sim
