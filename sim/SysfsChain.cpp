#include "sim/SysfsChain.h"

#include <cstdio>

namespace sim
{
namespace
{
const char* const kHostController = "/devices/pci0000:00/0000:00:14.0";

std::string format (const char* fmt, int a, int b = 0, int c = 0)
{
    char text[64];
    std::snprintf (text, sizeof text, fmt, a, b, c);
    return text;
}

// libudev reads a device's driver from its "driver" link, not from DRIVER=.
std::string driverLink (const std::string& path, const std::string& driver)
{
    std::string up;
    for (char ch : path)
        if (ch == '/')
            up += "../";
    return "L: driver=" + up + driver + "\n";
}

std::string usbDevice (const std::string& path, const UsbPlace& p, const ChainNumbers& n, bool controller)
{
    return "P: " + path + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
           + driverLink (path, "bus/usb/drivers/usb")
           + "E: PRODUCT=" + format ("%x/%x/%x", p.vendorId, p.productId, p.bcdDevice) + "\n"
           + "E: BUSNUM=" + format ("%03d", p.busnum) + "\nE: DEVNUM=" + format ("%03d", n.devnum) + "\n"
           + "A: idVendor=" + format ("%04x", p.vendorId) + "\nA: idProduct=" + format ("%04x", p.productId)
           + "\nA: bcdDevice=" + format ("%04x", p.bcdDevice) + "\nA: busnum=" + std::to_string (p.busnum)
           + "\nA: devnum=" + std::to_string (n.devnum) + "\nA: devpath=" + p.devpath
           + "\nA: manufacturer=" + (controller ? "QDX" : "Generic") + "\nA: product="
           + (controller ? "QDX-Vemo4" : "USB Keyboard") + "\nA: speed=12\nA: bDeviceClass=00\n\n";
}

std::string usbInterface (const std::string& path)
{
    return "P: " + path + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n"
           + driverLink (path, "bus/usb/drivers/usbhid")
           + "A: bInterfaceClass=03\nA: bInterfaceNumber=00\nA: bNumEndpoints=02\n\n";
}

std::string hidDevice (const std::string& path, const UsbPlace& p, const SysfsChain& c)
{
    return "P: " + path + "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n"
           + driverLink (path, "bus/hid/drivers/hid-generic")
           + "E: HID_ID=" + format ("0003:%08X:%08X", p.vendorId, p.productId) + "\n"
           + "E: HID_NAME=" + c.hidName + "\nE: HID_PHYS=" + c.hidPhys + "\nE: HID_UNIQ=" + c.hidUniq
           + "\nE: MODALIAS=" + format ("hid:b0003g0001v%08Xp%08X", p.vendorId, p.productId) + "\n\n";
}

std::string hidrawDevice (const std::string& path, int minor)
{
    const std::string name = "hidraw" + std::to_string (minor);
    return "P: " + path + "\nN: " + name + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name
           + "\nE: MAJOR=240\nE: MINOR=" + std::to_string (minor) + "\n\n";
}

// The HID device's name, place and serial number, as its driver reports them.
void setHidIdentity (SysfsChain& c, const UsbPlace& p, bool controller)
{
    c.hidName = controller ? "QDX QDX-Vemo4" : "Generic USB Keyboard";
    c.hidPhys = "usb-0000:00:14.0-" + p.devpath + "/input0";
    // A simulated controller's serial number is its place on the bus. Hosts
    // that name a device by its serial number need one of each (Wine's HID
    // bus names two alike as one), and a bus that shows the host no USB
    // tree, as Wine's does, leaves the link no other way to tell where each
    // controller is plugged.
    c.hidUniq = controller ? std::to_string (p.busnum) + "-" + p.devpath : std::string();
}
} // namespace

SysfsChain makeSysfsChain (const UsbPlace& p, const ChainNumbers& n, bool controller)
{
    SysfsChain c;
    const std::string usb = std::string (kHostController) + "/usb" + std::to_string (p.busnum) + "/"
                            + std::to_string (p.busnum) + "-" + p.devpath;
    const std::string iface = usb + "/" + std::to_string (p.busnum) + "-" + p.devpath + ":1.0";
    const std::string hid = iface + "/" + format ("0003:%04X:%04X", p.vendorId, p.productId)
                            + format (".%04X", n.hidSequence);
    const std::string hidraw = hid + "/hidraw/hidraw" + std::to_string (n.hidrawMinor);
    setHidIdentity (c, p, controller);
    c.description = usbDevice (usb, p, n, controller) + usbInterface (iface) + hidDevice (hid, p, c)
                    + hidrawDevice (hidraw, n.hidrawMinor);
    c.usb = "/sys" + usb;
    c.interface = "/sys" + iface;
    c.hid = "/sys" + hid;
    c.hidraw = "/sys" + hidraw;
    c.node = "/dev/hidraw" + std::to_string (n.hidrawMinor);
    return c;
}
} // namespace sim
