// Finds the controller with libudev, sends it a mode query through its
// hidraw node and prints what it answers: the smallest host of the bus.
#include "HostSide.h"
#include "hid/MakerIds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
bool hexIs (const std::string& text, int value) { return ! text.empty() && std::strtol (text.c_str(), nullptr, 16) == value; }

std::string findController()
{
    for (const auto& device : hostside::listHidraw())
        if (hexIs (device.idVendor, kMakerVendorId) && hexIs (device.idProduct, kQdxVemo4ProductId) && ! device.devnode.empty())
            return device.devnode;
    return {};
}

// What the node's driver says of the device, as hosts that read it before
// they talk (Wine's HID bus) see it.
void printRawInfo (int fd)
{
    hidraw_devinfo info {};
    if (ioctl (fd, HIDIOCGRAWINFO, &info) != 0)
        std::printf ("raw info: %s\n", std::strerror (errno));
    else
        std::printf ("raw info: bus %u vendor %04x product %04x\n", info.bustype, unsigned (std::uint16_t (info.vendor)),
                     unsigned (std::uint16_t (info.product)));
}

int exchange (const std::string& node)
{
    const int fd = open (node.c_str(), O_RDWR);
    if (fd < 0)
        return std::printf ("cannot open %s\n", node.c_str()), 1;
    printRawInfo (fd);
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
