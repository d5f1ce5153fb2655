/*
 * Runs Simulators behind a VirtualBus inside a faked kernel and checks them as a host program
 * would. hostside::listHidraw reads device attributes, hostside::Node writes reports and reads
 * answers on a node path, and hostside::Monitor collects uevents. Each test plugs controllers with
 * plugController, optionally at a UsbPlace, and then talks to them through nodePath. Several tests
 * reach a plugged controller's Simulator with withSimulator and sync with waitForRequests,
 * waitForPlugCount or waitForUnplugged. The last two tests check how event delivery over Unix
 * sockets treats a listener name being replaced and a listener closed after connecting.
 */
#include "HostSide.h"
#include "support/PlannedFault.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using hostside::Bytes;
using hostside::frame;
using sim::Simulator;
using sim::UsbPlace;
using sim::VirtualBus;

namespace
{
// Milliseconds to wait for an expected read or state. Reads meant to prove silence use 100 or 200
// instead.
constexpr int kWait = 5000;

// Four lowercase hex digits, the form the listing shows, e.g. 0x46d gives "046d".
std::string hex4 (int v)
{
    char t[8];
    std::snprintf (t, sizeof t, "%04x", v);
    return t;
}

// EXPECT rather than ASSERT, so a plan that fails to parse is reported, and the Fault is returned
// anyway.
sim::Fault planned (const std::string& plan)
{
    sim::Fault f;
    EXPECT_TRUE (parsedFault (plan, f));
    return f;
}

UsbPlace placeAt (const std::string& devpath)
{
    // Only devpath is set; every other field keeps the UsbPlace default.
    UsbPlace place;
    place.devpath = devpath;
    return place;
}

// A device of another maker beside the controllers.
UsbPlace keyboardAt (const std::string& devpath)
{
    UsbPlace keyboard = placeAt (devpath);
    keyboard.vendorId = 0x046d;
    keyboard.productId = 0xc31c;
    return keyboard;
}

Bytes repeated (const Bytes& bytes, int times)
{
    // Concatenates times copies, so one write can carry several reports.
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert (out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<std::string> actions (const std::vector<hostside::Event>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back (e.action + " " + e.subsystem + " " + e.syspath.substr (e.syspath.rfind ('/') + 1));
    return out;
}
} // namespace

// Every other test needs the faked kernel; it is checked first so a missing one shows up plainly.
TEST (VirtualBus, RunsUnderTheFakedKernel) { ASSERT_TRUE (VirtualBus::inMockEnvironment()); }

TEST (VirtualBus, ControllerIsEnumeratedWithTheAttributesOfAUsbHidDevice)
{
    VirtualBus bus;
    Simulator sim;
    UsbPlace place;
    place.busnum = 3;
    place.devpath = "1.4";
    place.bcdDevice = 0x0213;
    const int id = bus.plugController (sim, place);

    const auto listed = hostside::listHidraw();
    ASSERT_EQ (listed.size(), 1u);
    const auto& d = listed[0];
    EXPECT_EQ (d.syspath, bus.sysPath (id));
    EXPECT_EQ (d.devnode, bus.nodePath (id));
    // The node path must be built from the listed minor number.
    EXPECT_EQ (d.devnode, "/dev/hidraw" + d.minor);
    EXPECT_EQ (d.major, "240");
    EXPECT_EQ (d.idVendor, hex4 (kMakerVendorId));
    EXPECT_EQ (d.idProduct, hex4 (kQdxVemo4ProductId));
    EXPECT_EQ (d.bcdDevice, "0213");
    EXPECT_EQ (d.busnum, "3");
    EXPECT_EQ (d.devpath, "1.4");
    EXPECT_FALSE (d.devnum.empty());
    EXPECT_EQ (d.manufacturer, "QDX");
    EXPECT_EQ (d.product, "QDX-Vemo4");
    EXPECT_EQ (d.speed, "12");
    EXPECT_EQ (d.interfaceType, "usb_interface");
    EXPECT_EQ (d.hidDriver, "hid-generic");
    char hidId[32], hidName[32];
    std::snprintf (hidId, sizeof hidId, "0003:%08X:%08X", kMakerVendorId, kQdxVemo4ProductId);
    std::snprintf (hidName, sizeof hidName, "0003:%04X:%04X.", kMakerVendorId, kQdxVemo4ProductId);
    EXPECT_EQ (d.hidId, hidId);
    // Compares 15 characters, "0003:" plus "VVVV:" plus "PPPP.", so the instance number after the
    // dot may vary.
    EXPECT_EQ (d.hidName.substr (0, 15), hidName);
    EXPECT_EQ (d.hidPhys, "usb-0000:00:14.0-1.4/input0");
    // The USB device directory is named busnum-devpath, here "3-1.4".
    EXPECT_EQ (bus.usbSysPath (id).substr (bus.usbSysPath (id).rfind ('/')), "/3-1.4");
}

TEST (VirtualBus, NodeExchangesReportsWhateverTheWriteSizes)
{
    VirtualBus bus;
    Simulator sim;
    sim.setDateAndVersion (0x20231224, "1.07");
    const int id = bus.plugController (sim);
    hostside::Node node (bus.nodePath (id));
    ASSERT_TRUE (node.isOpen());

    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x80 }));

    // A report split over two writes, then two reports in one write.
    const Bytes version = hostside::withReportId (frame ({ 0xF0, 0x01 }));
    // The first 10 bytes and the rest arrive as separate writes, and the controller still sees one
    // report.
    ASSERT_TRUE (node.write (Bytes (version.begin(), version.begin() + 10)));
    ASSERT_TRUE (node.write (Bytes (version.begin() + 10, version.end())));
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x82, 0x20, 0x23, 0x12, 0x24, 0, '1', '.', '0', '7' }));
    // Two reports in one write each get their own answer.
    ASSERT_TRUE (node.write (repeated (version, 2)));
    EXPECT_EQ (node.read (kWait).at (1), 0x82);
    EXPECT_EQ (node.read (kWait).at (1), 0x82);

    // The mode query, the split version query and the two joined ones make four requests.
    ASSERT_TRUE (bus.waitForRequests (id, 4, kWait));
    bus.withSimulator (id, [] (Simulator& s) {
        EXPECT_EQ (s.requests().size(), 4u);
        EXPECT_EQ (s.requests()[1], frame ({ 0xF0, 0x01 })) << "report ID stripped";
    });
}

// Full-speed pacing, counted in the bus's frames: requests written all at
// once are answered one a frame each, and two controllers answer in the same
// frames rather than taking turns (which would need eight).
TEST (VirtualBus, FramePacingHoldsEachControllerToOneAnswerAFrame)
{
    // 100 ms frames make the frame count measurable against real reads.
    constexpr int kFrameUs = 100000, kRequests = 4;
    VirtualBus bus;
    Simulator first, second;
    UsbPlace otherPort;
    otherPort.devpath = "3";
    const int ids[2] = { bus.plugController (first), bus.plugController (second, otherPort) };
    bus.setFramePacing (kFrameUs);
    hostside::Node a (bus.nodePath (ids[0])), b (bus.nodePath (ids[1]));
    ASSERT_TRUE (a.isOpen() && b.isOpen());
    const Bytes burst = repeated (hostside::withReportId (frame ({ 0xF0, 0x00 })), kRequests);
    const long start = bus.frameNow();
    ASSERT_TRUE (a.write (burst) && b.write (burst));
    for (hostside::Node* node : { &a, &b })
        for (int k = 0; k < kRequests; ++k)
        {
            ASSERT_EQ (node->read (kWait), frame ({ 0xF0, 0x80 }));
            // Answer k of a burst may come no earlier than frame start + 1 + k.
            EXPECT_GE (bus.frameNow(), start + 1 + k) << "answer " << k << " came before its frame";
        }
    // Sharing frames lets both controllers finish before start + 8, which taking turns would need.
    EXPECT_LT (bus.frameNow(), start + 2 * kRequests) << "the controllers took turns instead of sharing frames";
}

TEST (VirtualBus, UnplugAndPlugAgainSendUevents)
{
    VirtualBus bus;
    Simulator sim;
    const int id = bus.plugController (sim);
    hostside::Monitor monitor;
    hostside::Node node (bus.nodePath (id));
    const std::string hidraw = bus.sysPath (id).substr (bus.sysPath (id).rfind ('/') + 1);

    // The default place gives the USB device name "1-2", so four remove events are expected:
    // hidraw, hid, the USB interface and the device.
    bus.unplug (id);
    const auto removed = actions (monitor.collect (4, kWait));
    ASSERT_EQ (removed.size(), 4u);
    EXPECT_EQ (removed[0], "remove hidraw " + hidraw) << "children first";
    EXPECT_EQ (removed[1].substr (0, 11), "remove hid ");
    EXPECT_EQ (removed[2].substr (0, 11), "remove usb ");
    EXPECT_EQ (removed[3], "remove usb 1-2");
    EXPECT_FALSE (bus.isPlugged (id));
    EXPECT_TRUE (hostside::listHidraw().empty());
    // A node left open over the unplug reports POLLHUP instead of blocking.
    EXPECT_NE (node.pollEvents (kWait) & POLLHUP, 0) << "an open node hangs up";

    bus.plugAgain (id);
    const auto added = actions (monitor.collect (4, kWait));
    ASSERT_EQ (added.size(), 4u);
    EXPECT_EQ (added[0], "add usb 1-2") << "parents first";
    EXPECT_EQ (added[3].substr (0, 11), "add hidraw ");
    // plugCount counts both plug-ins of the same id.
    EXPECT_EQ (bus.plugCount (id), 2);

    // The old node hung up, so talking after the replug needs a newly opened node.
    hostside::Node again (bus.nodePath (id));
    ASSERT_TRUE (again.send (frame ({ 0xF0, 0x00 })));
    EXPECT_EQ (again.read (kWait), frame ({ 0xF0, 0x80 }));
}

TEST (VirtualBus, SecondControllerAndForeignDeviceAreListedBesideIt)
{
    VirtualBus bus;
    Simulator first, second;
    const int a = bus.plugController (first);
    const int b = bus.plugController (second, placeAt ("3"));
    const int k = bus.plugForeign (keyboardAt ("4"));

    const auto listed = hostside::listHidraw();
    ASSERT_EQ (listed.size(), 3u);
    // The default place lists at devpath "2", ahead of the second controller at "3" and the
    // foreign device at "4".
    EXPECT_EQ (listed[0].devpath, "2");
    EXPECT_EQ (listed[1].devpath, "3");
    EXPECT_EQ (listed[2].idVendor, "046d");
    EXPECT_EQ (listed[2].idProduct, "c31c");
    EXPECT_NE (bus.nodePath (a), bus.nodePath (b));

    hostside::Node nodeB (bus.nodePath (b));
    ASSERT_TRUE (nodeB.send (frame ({ 0xF0, 0x00 })));
    EXPECT_EQ (nodeB.read (kWait), frame ({ 0xF0, 0x80 }));
    // first is read directly; it got no requests because only nodeB was written.
    EXPECT_EQ (first.requests().size(), 0u) << "only the addressed controller answers";

    hostside::Node nodeK (bus.nodePath (k));
    ASSERT_TRUE (nodeK.send (frame ({ 0xF0, 0x00 })));
    // The foreign node takes the write but stays silent for the 200 ms read.
    EXPECT_TRUE (nodeK.read (200).empty()) << "a foreign device never answers";
}

TEST (VirtualBus, EndOfUpdateRestartsTheControllerWithItsNewFlash)
{
    VirtualBus bus;
    Simulator sim;
    sim.setDateAndVersion (0x20230101, "1.00");
    const int id = bus.plugController (sim);
    hostside::Monitor monitor;
    {
        hostside::Node node (bus.nodePath (id));
        // The new date and version go into flash before the end of update, so the restarted
        // controller must answer with them.
        bus.withSimulator (id, [] (Simulator& s) { s.setDateAndVersion (0x20240202, "2.00"); });
        ASSERT_TRUE (node.send (frame ({ 0xF0, 0x06 })));
        // The end of update shows as a second plug-in, and the open node hangs up.
        ASSERT_TRUE (bus.waitForPlugCount (id, 2, kWait));
        EXPECT_NE (node.pollEvents (kWait) & POLLHUP, 0);
    }
    const auto events = actions (monitor.collect (8, kWait));
    // Four remove events followed by four add events, the adds starting with the USB device.
    ASSERT_EQ (events.size(), 8u);
    EXPECT_EQ (events[0].substr (0, 14), "remove hidraw ");
    EXPECT_EQ (events[4], "add usb 1-2");

    hostside::Node node (bus.nodePath (id));
    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x01 })));
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x82, 0x20, 0x24, 0x02, 0x02, 0, '2', '.', '0', '0' }));
}

TEST (VirtualBus, LeavingTheBusAroundAnAnswer)
{
    for (auto action : { sim::FaultAction::LeaveBefore, sim::FaultAction::LeaveAfter })
    {
        VirtualBus bus;
        Simulator sim;
        sim.faults().add (planned (action == sim::FaultAction::LeaveBefore ? "mode:leave-before" : "mode:leave-after"));
        const int id = bus.plugController (sim);
        hostside::Node node (bus.nodePath (id));
        ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
        // With LeaveAfter the answer still arrives; with LeaveBefore the hang-up makes the read
        // return empty.
        const Bytes got = node.read (kWait);
        if (action == sim::FaultAction::LeaveAfter)
            EXPECT_EQ (got, frame ({ 0xF0, 0x80 }));
        else
            EXPECT_TRUE (got.empty()) << "hang-up reads as the end";
        // Both actions end with the controller unplugged, its node hung up and nothing listed.
        ASSERT_TRUE (bus.waitForUnplugged (id, kWait));
        EXPECT_NE (node.pollEvents (kWait) & POLLHUP, 0);
        EXPECT_TRUE (hostside::listHidraw().empty());
    }
}

TEST (VirtualBus, ShortLongAndUnsolicitedReportsAsTheHostReadsThem)
{
    VirtualBus bus;
    Simulator sim;
    // add returns something that add can be called on again, so three faults hit mode queries 1, 2
    // and 3 in turn.
    sim.faults().add (planned ("mode#1:unsolicited=0x01")).add (planned ("mode#2:short=8")).add (planned ("mode#3:long=192"));
    const int id = bus.plugController (sim);
    hostside::Node node (bus.nodePath (id));

    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    EXPECT_EQ (node.read (kWait), frame ({ 0x01 }));
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x80 }));
    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    // short=8 yields a read of exactly 8 bytes.
    EXPECT_EQ (node.read (kWait), Bytes ({ 0xF0, 0x80, 0, 0, 0, 0, 0, 0 }));
    // No report boundaries on the pseudo-terminal: the tail of a long report
    // comes as further 64-byte reads (a hidraw node would drop it).
    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x80 }));
    // long=192 reads as three 64-byte reports; the two extra ones hold the zero padding.
    EXPECT_EQ (node.read (kWait), frame ({}));
    EXPECT_EQ (node.read (kWait), frame ({}));
    EXPECT_TRUE (node.read (100).empty());
}

TEST (VirtualBus, UnsolicitedReportsGoOutWholeBetweenAnswers)
{
    VirtualBus bus;
    Simulator sim;
    const int id = bus.plugController (sim);
    hostside::Node node (bus.nodePath (id));
    const Bytes chatter = frame ({ 0xF5, 0x11, 0x22 });

    // Count 3 sends exactly three unsolicited reports.
    bus.sendUnsolicited (id, chatter, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (node.read (kWait), chatter) << i;
    // waitForUnsolicited and hostHasReadAll confirm that all three left the bus and the host
    // consumed them.
    ASSERT_TRUE (bus.waitForUnsolicited (id, 3, kWait));
    EXPECT_TRUE (bus.hostHasReadAll (id));
    EXPECT_TRUE (node.read (100).empty()) << "three and no more";
    EXPECT_EQ (bus.unsolicitedSent (id), 3);
}

// A flood without end: the answer still comes, whole, among the reports.
TEST (VirtualBus, AnswerComesWholeThroughAFloodOfUnsolicitedReports)
{
    VirtualBus bus;
    Simulator sim;
    const int id = bus.plugController (sim);
    hostside::Node node (bus.nodePath (id));
    const Bytes chatter = frame ({ 0xF5, 0x11, 0x22 });

    // A count of -1 keeps sending until stopUnsolicited.
    bus.sendUnsolicited (id, chatter, -1);
    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    Bytes got;
    int flooded = 0;
    // Reads past the chatter, up to 100000 reports, until something else arrives; that something
    // must be the whole answer.
    for (; flooded < 100000 && (got = node.read (kWait)) == chatter; ++flooded) {}
    EXPECT_EQ (got, frame ({ 0xF0, 0x80 })) << "after " << flooded << " unsolicited reports";
    EXPECT_FALSE (bus.hostHasReadAll (id)) << "still flooding";

    bus.stopUnsolicited (id);
    // Drains what was sent before the stop, until a 100 ms read comes back empty.
    while (! node.read (100).empty()) {}
    EXPECT_TRUE (bus.hostHasReadAll (id));
}

TEST (VirtualBus, DelayedAnswerComesLate)
{
    VirtualBus bus;
    Simulator sim;
    // delay=400 holds the answer for 400 ms, so a 100 ms read stays empty and the longer read gets
    // it.
    sim.faults().add (planned ("mode:delay=400"));
    const int id = bus.plugController (sim);
    hostside::Node node (bus.nodePath (id));
    ASSERT_TRUE (node.send (frame ({ 0xF0, 0x00 })));
    EXPECT_TRUE (node.read (100).empty()) << "not yet";
    EXPECT_EQ (node.read (kWait), frame ({ 0xF0, 0x80 }));
}

namespace
{
Bytes askNode (hostside::Node& node, const Bytes& request)
{
    // A failed send yields an empty result, so the caller's comparison fails without a read.
    return node.send (request) ? node.read (kWait) : Bytes {};
}

Bytes rangeRequest (std::uint8_t cmd, std::uint8_t sub, std::uint32_t address, std::uint32_t length)
{
    // Same layout as the block and update start frames: address little-endian from byte 2, 0xFF,
    // then length little-endian from byte 7.
    return frame ({ cmd, sub, std::uint8_t (address), std::uint8_t (address >> 8), std::uint8_t (address >> 16),
                    std::uint8_t (address >> 24), 0xFF, std::uint8_t (length), std::uint8_t (length >> 8),
                    std::uint8_t (length >> 16), std::uint8_t (length >> 24) });
}

// Image 1 and the first 4 KiB of image 2, whose version text says 1.10.
Bytes imagesWithVersion110()
{
    // 0x81000 = 0x80000 of image 1 plus 0x1000 of image 2.
    Bytes image (0x81000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t (i * 7 + (i >> 9));
    image[0x80000] = '1'; // the version text opens image 2
    image[0x80001] = '.';
    image[0x80002] = '1';
    image[0x80003] = '0';
    return image;
}

// Block start, pieces, checksum and polls of one block, through the node.
void writeBlockThroughNode (hostside::Node& node, std::uint8_t cmd, std::uint32_t address, const Bytes& block)
{
    ASSERT_EQ (askNode (node, rangeRequest (cmd, 0x02, address, std::uint32_t (block.size()))), frame ({ cmd, 0x80 }));
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < block.size(); i += 62)
    {
        const std::size_t n = std::min<std::size_t> (62, block.size() - i);
        if (i + 62 >= block.size())
        {
            ASSERT_EQ (askNode (node, frame ({ cmd, 0x07, std::uint8_t (n) })), frame ({ cmd, 0x80 }));
        }
        Bytes data = frame ({ cmd, 0x03 });
        std::copy_n (block.begin() + long (i), n, data.begin() + 2);
        ASSERT_EQ (askNode (node, data), frame ({ cmd, 0x80 }));
    }
    for (auto b : block)
        sum += b;
    // The 32-bit byte sum, little-endian from byte 2.
    ASSERT_EQ (askNode (node, frame ({ cmd, 0x04, std::uint8_t (sum), std::uint8_t (sum >> 8), std::uint8_t (sum >> 16),
                                       std::uint8_t (sum >> 24) })),
               frame ({ cmd, 0x80 }));
    // The caller sets one busy poll, so the first poll reports 0x83 and the second 0x85.
    ASSERT_EQ (askNode (node, frame ({ cmd, 0x05 })).at (1), 0x83);
    ASSERT_EQ (askNode (node, frame ({ cmd, 0x05 })), frame ({ cmd, 0x85 }));
}

// Both images in their places in flash, the old date stamp kept, five blocks
// written and one restart, with nothing the controller would have refused.
void expectImagesLanded (Simulator& s, const Bytes& image)
{
    // Image 1 lands at 0x90000, and the first 4 KiB of image 2 at 0x1D0000.
    EXPECT_TRUE (std::equal (image.begin(), image.begin() + 0x80000, s.flash().begin() + 0x90000));
    EXPECT_TRUE (std::equal (image.begin() + 0x80000, image.end(), s.flash().begin() + 0x1D0000));
    EXPECT_EQ (s.flashDate(), 0x20230101u) << "the date stamp lies beyond the first 4 KiB";
    // Four blocks of 0x20000 for image 1 plus one for image 2.
    EXPECT_EQ (s.counters().blocksWritten, 5);
    EXPECT_EQ (s.counters().restarts, 1);
    EXPECT_TRUE (s.violations().empty());
}
} // namespace

// Image 1 and the first 4 KiB of image 2, as when the date stamps are equal.
TEST (VirtualBus, UpdateThroughTheNodeLandsInFlashAndRestarts)
{
    VirtualBus bus;
    Simulator sim;
    sim.setDateAndVersion (0x20230101, "1.00");
    // One busy poll per block, as writeBlockThroughNode expects.
    sim.setBusyPolls (1);
    const int id = bus.plugController (sim);
    const Bytes image = imagesWithVersion110();
    {
        hostside::Node node (bus.nodePath (id));
        // The update start length 0x1000 matches the part of image 2 written below.
        ASSERT_EQ (askNode (node, rangeRequest (0xF2, 0x08, 0x1D0000, 0x1000)), frame ({ 0xF2, 0x80 }));
        for (std::uint32_t at = 0; at < 0x80000; at += 0x20000)
            writeBlockThroughNode (node, 0xF2, 0x90000 + at, Bytes (image.begin() + at, image.begin() + at + 0x20000));
        writeBlockThroughNode (node, 0xF7, 0x1D0000, Bytes (image.begin() + 0x80000, image.end()));
        ASSERT_TRUE (node.send (frame ({ 0xF0, 0x06 })));
        // Waits for the restart while the node is still open; the scope then closes it before the
        // checks.
        ASSERT_TRUE (bus.waitForPlugCount (id, 2, kWait));
    }
    bus.withSimulator (id, [&] (Simulator& s) { expectImagesLanded (s, image); });
    hostside::Node node (bus.nodePath (id));
    // The new version text comes with the old date stamp, because only the first 4 KiB of image 2
    // were replaced.
    EXPECT_EQ (askNode (node, frame ({ 0xF0, 0x01 })), frame ({ 0xF0, 0x82, 0x20, 0x23, 0x01, 0x01, 0, '1', '.', '1', '0' }));
}

namespace
{
sockaddr_un unixAddress (const std::string& path)
{
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // snprintf cuts a path longer than sun_path and always ends it with a terminator.
    std::snprintf (a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return a;
}

// An event sent as udev sends it: one message to the listener's name.
ssize_t sendEvent (int sender, sockaddr_un to, char* event, std::size_t size)
{
    // The destination is given per message as well as by connect, as in the delivery this
    // imitates.
    iovec part { event, size };
    msghdr message {};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    return sendmsg (sender, &message, 0);
}
} // namespace

// A listener of the faked kernel's events that makes a new monitor replaces
// its socket's name in the testbed (unlink, then bind). The bus's delivery
// of an event that falls in between waits for the name to be back, where
// umockdev would otherwise end the process; other connects fail at once.
TEST (VirtualBus, EventDeliveryWaitsForAListenerNameBeingReplaced)
{
    VirtualBus bus;
    const std::string name = bus.rootDir() + "/event9999", other = bus.rootDir() + "/other9999";
    // Created unbound; the thread binds it after the connect has started.
    const int listener = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::thread rebinding ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the gap between unlink and bind
        const auto a = unixAddress (name);
        EXPECT_EQ (bind (listener, reinterpret_cast<const sockaddr*> (&a), sizeof a), 0);
    });
    const int sender = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto toName = unixAddress (name), toOther = unixAddress (other);
    // Connecting to the not-yet-bound event name succeeds because the delivery waits for the bind.
    EXPECT_EQ (connect (sender, reinterpret_cast<const sockaddr*> (&toName), sizeof toName), 0) << std::strerror (errno);
    rebinding.join();
    const int stranger = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A name outside that pattern fails at once with ENOENT.
    EXPECT_EQ (connect (stranger, reinterpret_cast<const sockaddr*> (&toOther), sizeof toOther), -1);
    EXPECT_EQ (errno, ENOENT);
    // Closes all three sockets.
    for (int fd : { listener, sender, stranger })
        close (fd);
}

// A listener that closes between the delivery's connect and its send (a
// program ending while a controller restarts) misses the event, as with a
// kernel; umockdev would end the process on the failed send. Other sends
// keep their failure.
TEST (VirtualBus, EventToAListenerClosedAfterTheConnectIsDropped)
{
    VirtualBus bus;
    // Names starting with "event" get the dropped-event handling; "other9998" keeps the ordinary
    // failure.
    for (const std::string name : { "event9998", "other9998" })
    {
        SCOPED_TRACE (name);
        const sockaddr_un a = unixAddress (bus.rootDir() + "/" + name);
        const int listener = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ (bind (listener, reinterpret_cast<const sockaddr*> (&a), sizeof a), 0) << std::strerror (errno);
        const int sender = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ (connect (sender, reinterpret_cast<const sockaddr*> (&a), sizeof a), 0) << std::strerror (errno);
        close (listener);

        char event[] = "remove@/devices/x";
        // errno is cleared so a leftover value cannot satisfy or confuse the check.
        errno = 0;
        const ssize_t sent = sendEvent (sender, a, event, sizeof event);
        // rfind (prefix, 0) == 0 is a starts-with test.
        if (name.rfind ("event", 0) == 0)
            EXPECT_EQ (sent, ssize_t (sizeof event));
        else
            EXPECT_TRUE (sent == -1 && errno == ECONNREFUSED) << sent << " " << std::strerror (errno);
        close (sender);
    }
}
