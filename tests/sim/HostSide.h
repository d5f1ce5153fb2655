#pragma once

#include <libudev.h>

#include "support/TestBytes.h"

#include <cstdint>
#include <string>
#include <vector>

// What a host program does with the virtual bus, written with the plain
// Linux interfaces: libudev and the /dev/hidraw node.
namespace hostside
{
using ::Bytes;
using ::frame;

// Report ID 0, then the report: what a host writes for a device without IDs.
Bytes withReportId (const Bytes& report);

class Node
{
public:
    explicit Node (const std::string& path);
    ~Node();
    bool isOpen() const { return m_fd >= 0; }
    bool write (const Bytes& bytes); // as given, e.g. report ID 0 and 64 bytes
    bool send (const Bytes& report); // prefixes report ID 0
    Bytes read (int timeoutMs);      // one read of up to 64 bytes; empty on time-out or end
    short pollEvents (int timeoutMs); // revents of a poll for input

private:
    int m_fd = -1;
};

struct Event
{
    std::string action, subsystem, syspath;
};

// A "udev" monitor of the usb, hid and hidraw subsystems.
class Monitor
{
public:
    Monitor();
    ~Monitor();
    std::vector<Event> collect (std::size_t count, int timeoutMs);

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

struct Listed
{
    std::string syspath, devnode;
    std::string idVendor, idProduct, bcdDevice, busnum, devnum, devpath, manufacturer, product, speed;
    std::string interfaceType, hidName, hidId, hidPhys, hidDriver, major, minor;
    std::string hidTitle, hidUniq; // the hid device's HID_NAME and HID_UNIQ
};

std::vector<Listed> listHidraw();
} // namespace hostside
