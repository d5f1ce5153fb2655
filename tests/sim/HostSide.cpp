/*
 * Carries out, with plain libudev and hidraw calls, what a host program does against the virtual
 * bus. Node owns a non-blocking descriptor of one /dev node and writes, reads and polls it.
 * Monitor listens for udev events of the usb, hid and hidraw subsystems, and it must exist before
 * the change it is meant to see. listHidraw lists every hidraw device and, through describe,
 * gathers its own properties along with those of its hid, usb interface and usb device parents.
 */
#include "HostSide.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace hostside
{
namespace
{
// Turns libudev's null for an absent value into an empty string, so every Listed field is a plain
// string.
std::string text (const char* value) { return value != nullptr ? value : ""; }

void describeHid (Listed& l, udev_device* hid)
{
    l.hidName = text (udev_device_get_sysname (hid));
    l.hidId = text (udev_device_get_property_value (hid, "HID_ID"));
    l.hidPhys = text (udev_device_get_property_value (hid, "HID_PHYS"));
    l.hidTitle = text (udev_device_get_property_value (hid, "HID_NAME"));
    l.hidUniq = text (udev_device_get_property_value (hid, "HID_UNIQ"));
    l.hidDriver = text (udev_device_get_driver (hid));
}

void describeUsb (Listed& l, udev_device* usb)
{
    auto attr = [usb] (const char* name) { return text (udev_device_get_sysattr_value (usb, name)); };
    l.idVendor = attr ("idVendor");
    l.idProduct = attr ("idProduct");
    l.bcdDevice = attr ("bcdDevice");
    l.busnum = attr ("busnum");
    l.devnum = attr ("devnum");
    l.devpath = attr ("devpath");
    l.manufacturer = attr ("manufacturer");
    l.product = attr ("product");
    l.speed = attr ("speed");
}

// The parents found here are not unreferenced separately, because libudev frees them along with
// raw. A missing parent leaves its fields empty.
Listed describe (udev_device* raw)
{
    Listed l;
    l.syspath = text (udev_device_get_syspath (raw));
    l.devnode = text (udev_device_get_devnode (raw));
    l.major = text (udev_device_get_property_value (raw, "MAJOR"));
    l.minor = text (udev_device_get_property_value (raw, "MINOR"));
    if (auto* hid = udev_device_get_parent_with_subsystem_devtype (raw, "hid", nullptr))
        describeHid (l, hid);
    if (auto* iface = udev_device_get_parent_with_subsystem_devtype (raw, "usb", "usb_interface"))
        l.interfaceType = text (udev_device_get_devtype (iface));
    if (auto* usb = udev_device_get_parent_with_subsystem_devtype (raw, "usb", "usb_device"))
        describeUsb (l, usb);
    return l;
}
} // namespace

// Opened non-blocking, so read relies on pollEvents to wait. A failed open leaves m_fd at -1,
// which isOpen reports.
Node::Node (const std::string& path) : m_fd (::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}

Node::~Node()
{
    if (m_fd >= 0)
        ::close (m_fd);
}

// Succeeds only when the whole buffer goes out in a single write.
bool Node::write (const Bytes& bytes) { return ::write (m_fd, bytes.data(), bytes.size()) == ssize_t (bytes.size()); }

// Copies the report one byte to the right into a buffer one byte longer, leaving byte 0 as report
// ID 0; a 64-byte report becomes 65 bytes.
Bytes withReportId (const Bytes& report)
{
    Bytes withId (report.size() + 1, 0);
    std::copy (report.begin(), report.end(), withId.begin() + 1);
    return withId;
}

bool Node::send (const Bytes& report) { return write (withReportId (report)); }

short Node::pollEvents (int timeoutMs)
{
    pollfd p { m_fd, POLLIN, 0 };
    // Gives 0 both on a time-out and on a failed poll.
    return ::poll (&p, 1, timeoutMs) > 0 ? p.revents : 0;
}

Bytes Node::read (int timeoutMs)
{
    // Waits for input first, since a non-blocking read with nothing ready would fail at once.
    if ((pollEvents (timeoutMs) & POLLIN) == 0)
        return {};
    Bytes b (64);
    const ssize_t n = ::read (m_fd, b.data(), b.size());
    // A failed read (-1) or end of file gives an empty vector, the same result as a time-out.
    b.resize (n > 0 ? std::size_t (n) : 0);
    return b;
}

Monitor::Monitor() : m_udev (udev_new())
{
    // Listens for "udev" events, which are sent after udev has processed a device, rather than raw
    // kernel events.
    m_monitor = udev_monitor_new_from_netlink (m_udev, "udev");
    for (const char* subsystem : { "usb", "hid", "hidraw" })
        udev_monitor_filter_add_match_subsystem_devtype (m_monitor, subsystem, nullptr);
    // Events are received only from this point on; changes made before the Monitor exists are not
    // seen.
    udev_monitor_enable_receiving (m_monitor);
}

Monitor::~Monitor()
{
    udev_monitor_unref (m_monitor);
    udev_unref (m_udev);
}

std::vector<Event> Monitor::collect (std::size_t count, int timeoutMs)
{
    std::vector<Event> events;
    pollfd p { udev_monitor_get_fd (m_monitor), POLLIN, 0 };
    // Each wait gets the full timeoutMs rather than sharing one deadline, and collect returns
    // fewer than count events as soon as one wait times out.
    while (events.size() < count && ::poll (&p, 1, timeoutMs) > 0)
        if (udev_device* d = udev_monitor_receive_device (m_monitor))
        {
            events.push_back ({ text (udev_device_get_action (d)), text (udev_device_get_subsystem (d)),
                                text (udev_device_get_syspath (d)) });
            udev_device_unref (d);
        }
    return events;
}

std::vector<Listed> listHidraw()
{
    std::vector<Listed> all;
    udev* u = udev_new();
    udev_enumerate* e = udev_enumerate_new (u);
    udev_enumerate_add_match_subsystem (e, "hidraw");
    udev_enumerate_scan_devices (e);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (e))
    {
        udev_device* raw = udev_device_new_from_syspath (u, udev_list_entry_get_name (entry));
        all.push_back (describe (raw));
        udev_device_unref (raw);
    }
    udev_enumerate_unref (e);
    udev_unref (u);
    // Sorted by syspath, so the order of the list doesn't depend on the order of enumeration.
    std::sort (all.begin(), all.end(), [] (const Listed& a, const Listed& b) { return a.syspath < b.syspath; });
    return all;
}
} // namespace hostside
