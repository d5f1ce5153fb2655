// Finds the controller with libudev, sends it a mode query through its
// hidraw node and prints what it answers: the smallest host of the bus.
#include "hid/MakerIds.h"

#include <libudev.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace
{
bool isController (udev_device* raw)
{
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype (raw, "usb", "usb_device");
    if (usb == nullptr)
        return false;
    const char* vendor = udev_device_get_sysattr_value (usb, "idVendor");
    const char* product = udev_device_get_sysattr_value (usb, "idProduct");
    return vendor != nullptr && product != nullptr && std::strtol (vendor, nullptr, 16) == kMakerVendorId
           && std::strtol (product, nullptr, 16) == kQdxVemo4ProductId;
}

std::string findController()
{
    std::string node;
    udev* u = udev_new();
    udev_enumerate* e = udev_enumerate_new (u);
    udev_enumerate_add_match_subsystem (e, "hidraw");
    udev_enumerate_scan_devices (e);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (e))
    {
        udev_device* raw = udev_device_new_from_syspath (u, udev_list_entry_get_name (entry));
        if (node.empty() && isController (raw) && udev_device_get_devnode (raw) != nullptr)
            node = udev_device_get_devnode (raw);
        udev_device_unref (raw);
    }
    udev_enumerate_unref (e);
    udev_unref (u);
    return node;
}

int exchange (const std::string& node)
{
    const int fd = open (node.c_str(), O_RDWR);
    if (fd < 0)
        return std::printf ("cannot open %s\n", node.c_str()), 1;
    unsigned char request[65] = { 0x00, 0xF0, 0x00 }; // report ID 0, mode query
    unsigned char answer[64] = {};
    pollfd p { fd, POLLIN, 0 };
    ssize_t n = -1;
    if (write (fd, request, sizeof request) == ssize_t (sizeof request) && poll (&p, 1, 5000) > 0)
        n = read (fd, answer, sizeof answer);
    close (fd);
    if (n <= 0)
        return std::printf ("no answer from %s\n", node.c_str()), 1;
    std::printf ("answer %zd bytes:", n);
    for (ssize_t i = 0; i < n && i < 8; ++i)
        std::printf (" %02X", answer[i]);
    std::printf ("\n");
    return 0;
}
} // namespace

int main()
{
    const std::string node = findController();
    if (node.empty())
        return std::printf ("no controller found\n"), 1;
    std::printf ("controller at %s\n", node.c_str());
    return exchange (node);
}
