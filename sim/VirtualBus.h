#pragma once

#include "hid/MakerIds.h"
#include "sim/Simulator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A faked kernel (umockdev testbed) on which simulated controllers appear as
// real USB HID devices: a usb_device -> usb_interface -> hid -> hidraw chain in
// sysfs, a /dev/hidrawN node, and udev "add"/"remove" uevents.
//
// The process must run under umockdev-wrapper (or with libumockdev-preload in
// LD_PRELOAD) for its own udev and /dev accesses to reach the testbed; child
// processes inherit the preload and UMOCKDEV_DIR.
//
// Linking the bus replaces libc's openpty, connect and sendmsg in the whole
// program, for the faked kernel's sake; each passes everything else through
// (sim/UmockdevQuirks.h).
//
// Framing on the node (a pseudo-terminal under umockdev): the host writes
// 65 bytes per report (report ID 0, then 64); the bus accumulates the byte
// stream and cuts it every 65 bytes. Each answer is written to the node with
// one write of 64 bytes (fewer for the short-report fault), so a host read of
// 64 bytes returns one answer. A long-report fault writes more in one write;
// as the pseudo-terminal keeps no report boundaries, the host reads its tail
// as further reports, where a hidraw node would cut it at the reader's size.
namespace sim
{
struct UsbPlace
{
    int busnum = 1;
    std::string devpath = "2";
    int bcdDevice = 0x0100;
    int vendorId = kMakerVendorId;
    int productId = kQdxVemo4ProductId;
};

class VirtualBus
{
public:
    VirtualBus();
    ~VirtualBus(); // unplugs everything, stops the service threads

    VirtualBus (const VirtualBus&) = delete;
    VirtualBus& operator= (const VirtualBus&) = delete;

    // True when this process runs with the umockdev preload library.
    static bool inMockEnvironment();

    // Without the preload library the process starts itself again with it
    // (argv as given to main), so that it and its children see the bus.
    // `who` names the program in the message when that fails (exit 2).
    static void restartWithPreload (char** argv, const char* who);

    // The simulator must outlive the bus or its unplugging. A service thread
    // answers the node's requests through sim.handle().
    int plugController (Simulator& sim, const UsbPlace& place = {});
    int plugForeign (const UsbPlace& place); // another HID device; never answers

    void unplug (int id);    // "remove" uevents (children first), then the sysfs devices go
    void plugAgain (int id); // the same device, same place, comes back ("add" uevents)
    // A "change" uevent for the device's node, as udev sends when its rules
    // are applied again (udevadm trigger), e.g. after a new rule is installed.
    void announceChange (int id);

    // How long a restarting controller stays away before it comes back.
    void setRestartDelay (int ms);
    // Called on the service thread of a restarting controller: just before
    // it leaves the bus and just after it is back. A test that stops the
    // host in between makes it find the departure and the return together.
    void setRestartHooks (std::function<void()> leaving, std::function<void()> back);
    // How long a leaving device stays in sysfs, its node open but no longer
    // served, after its "remove" events: a host that enumerates meanwhile
    // still finds it, as one can on a busy machine.
    void setRemovalLag (int ms);
    // A restarting controller comes back without its "add" events reaching
    // the hosts listening at that moment, as on a busy machine where the
    // kernel drops events for a listener whose queue is full. A host that
    // starts listening afterwards hears events again.
    void setReturnUnheard (bool unheard);

    // Nodes made from now on (at a plugging, a restart's return, plugAgain)
    // answer the hidraw ioctls as the kernel's driver does: the report
    // descriptor, the raw info (bus, vendor, product), name, place and
    // serial number, ENOTTY otherwise (sim/HidrawIoctls.h). Wine's HID bus
    // needs them. Off by default: with a node's ioctls answered, umockdev
    // passes each of its reads and writes through the bus's process as
    // well, which makes an exchange several times slower.
    void answerIoctls (bool on);

    // Lets programs run as other users (setpriv) reach the bus: the testbed's
    // folders and files open to everyone. The nodes keep the mode the kernel
    // gives them, which only root may open, as on a computer without the udev
    // rule; with nodesToo every user may open them, as the rule lets the user
    // at the desktop. Holds for devices plugged in later too, each node
    // having its mode before the device is announced, as udev orders it.
    void openToEveryone (bool nodesToo);

    // Full-speed USB: each controller's answer waits for the next boundary
    // of a frame of frameUs microseconds (1000 on the wire), one answer per
    // controller per frame; controllers share the frames. 0, the default,
    // sends answers at once. Requests and unsolicited reports are not paced.
    void setFramePacing (int frameUs);
    // The frame the bus's clock is in now, counted from the bus's creation;
    // 0 without pacing.
    long frameNow() const;

    bool isPlugged (int id) const;
    int plugCount (int id) const; // how often the device has appeared on the bus

    std::string nodePath (int id) const;   // "/dev/hidrawN"
    std::string sysPath (int id) const;    // sysfs path of the hidraw device
    std::string usbSysPath (int id) const; // sysfs path of the usb_device parent
    std::string rootDir() const;           // the testbed's root (UMOCKDEV_DIR)

    // Waits until the controller has received at least n requests in all.
    bool waitForRequests (int id, std::size_t n, int timeoutMs) const;
    // Waits until the device has appeared `count` times and is on the bus
    // (count 2 = it came back once, e.g. after the restart that ends an update).
    bool waitForPlugCount (int id, int count, int timeoutMs) const;
    // Waits until the device has left the bus.
    bool waitForUnplugged (int id, int timeoutMs) const;

    // Queues `count` copies of an input report that answers no request
    // (-1: until stopUnsolicited). They go out whole, between answers, in
    // bursts of 2 KiB, each once the host has read all that came before.
    // Replaces what is still queued.
    void sendUnsolicited (int id, const std::vector<std::uint8_t>& report, long count);
    void stopUnsolicited (int id);
    long unsolicitedSent (int id) const;
    // Waits until at least n of them have been written whole.
    bool waitForUnsolicited (int id, long n, int timeoutMs) const;
    // True when nothing is queued and the host has read every byte sent.
    bool hostHasReadAll (int id) const;

    // Runs fn with the controller's simulator while no request is served,
    // so that a test may read or change it safely while a host is talking.
    void withSimulator (int id, const std::function<void (Simulator&)>& fn);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
} // namespace sim
