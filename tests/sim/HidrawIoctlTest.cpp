// The node's hidraw ioctls, asked as a host asks them (Wine's HID bus reads
// the descriptor and the raw info before it takes a device).
#include "HostSide.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

using hostside::Bytes;
using hostside::frame;
using sim::Simulator;
using sim::UsbPlace;
using sim::VirtualBus;

namespace
{
// Milliseconds that Monitor::collect waits for each udev event.
constexpr int kWait = 5000;

// An open of the node, blocking, as Wine's bus opens it.
class Fd
{
public:
    // Opened without O_NONBLOCK, so a read waits for a report. A failed open leaves m_fd negative,
    // which callers check through get().
    explicit Fd (const std::string& path) : m_fd (::open (path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close (m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// What a host learns from one open node. The size and descriptor come from the two descriptor
// ioctls, info from HIDIOCGRAWINFO, and the three texts from the name, phys and uniq ioctls; -1
// marks a size or result not yet read.
struct Described
{
    int descriptorSize = -1;
    Bytes descriptor;
    hidraw_devinfo info {};
    std::string name, phys, uniq;
    int uniqResult = -1;
};

// The buffer is zeroed first, so the text is terminated even if fewer bytes are written. result
// keeps the ioctl's return, and a return of 0 or less gives an empty string.
std::string textOf (int fd, unsigned long request, int& result)
{
    char text[256] = {};
    result = ioctl (fd, request, text);
    return result > 0 ? std::string (text) : std::string();
}

Described describe (int fd)
{
    Described d;
    // The size is asked first, and then the descriptor with exactly that size. A negative size
    // from a failed first call is clamped to 0, so the second call asks for no bytes.
    EXPECT_EQ (ioctl (fd, HIDIOCGRDESCSIZE, &d.descriptorSize), 0) << std::strerror (errno);
    hidraw_report_descriptor rd {};
    rd.size = std::uint32_t (std::max (d.descriptorSize, 0));
    EXPECT_EQ (ioctl (fd, HIDIOCGRDESC, &rd), 0) << std::strerror (errno);
    d.descriptor.assign (rd.value, rd.value + rd.size);
    EXPECT_EQ (ioctl (fd, HIDIOCGRAWINFO, &d.info), 0) << std::strerror (errno);
    int result = 0;
    d.name = textOf (fd, HIDIOCGRAWNAME (256), result);
    // The name ioctl returns the copied length including the terminating NUL, so "QDX QDX-Vemo4"
    // gives 14.
    EXPECT_EQ (result, int (d.name.size() + 1)) << "the length with the text's end";
    d.phys = textOf (fd, HIDIOCGRAWPHYS (256), result);
    // uniq's return is kept separately because expectDescribes checks it even when the text is
    // empty, where it must be 1.
    d.uniq = textOf (fd, HIDIOCGRAWUNIQ (256), d.uniqResult);
    return d;
}

// What a HID parser makes of the descriptor's short items.
struct Layout
{
    // The last Usage Page seen; a later one overwrites an earlier one.
    unsigned usagePage = 0;
    // Report size times report count, summed over every Input, Output and Feature item, in bits.
    unsigned inputBits = 0, outputBits = 0, featureBits = 0;
    bool reportIds = false;
    // Collection adds one and End Collection takes one away, so 0 means they are balanced.
    int openCollections = 0;
    bool wellFormed = true;
};

// Walks HID short items. The prefix's low two bits give the data length (3 means 4 bytes), the
// upper six bits give the tag and type, and the data is little-endian. For example, 0x75 0x08 sets
// the size to 8, 0x95 0x40 sets the count to 64, and 0x81 0x02 then adds 8 × 64 = 512 input bits,
// one 64-byte report. Size and count are global, so they carry over to every later main item until
// they are replaced.
Layout parse (const Bytes& d)
{
    Layout l;
    unsigned size = 0, count = 0;
    for (std::size_t i = 0; i < d.size();)
    {
        const std::size_t length = (d[i] & 3) == 3 ? 4 : (d[i] & 3);
        // An item whose data runs past the end stops the walk; the comma expression clears
        // wellFormed and returns what was gathered so far.
        if (i + 1 + length > d.size())
            return l.wellFormed = false, l;
        unsigned value = 0;
        for (std::size_t k = 0; k < length; ++k)
            value |= unsigned (d[i + 1 + k]) << (8 * k);
        switch (d[i] & 0xFC)
        {
            case 0x04: l.usagePage = value; break;
            case 0x74: size = value; break;
            case 0x94: count = value; break;
            case 0x84: l.reportIds = true; break;
            case 0x80: l.inputBits += size * count; break;
            case 0x90: l.outputBits += size * count; break;
            case 0xB0: l.featureBits += size * count; break;
            case 0xA0: ++l.openCollections; break;
            case 0xC0: --l.openCollections; break;
            default: break;
        }
        i += 1 + length;
    }
    return l;
}

// On a miss it records a failure and returns an empty Listed, so the caller's comparisons fail as
// well rather than read a missing entry.
hostside::Listed listedAt (const std::string& node)
{
    for (const auto& l : hostside::listHidraw())
        if (l.devnode == node)
            return l;
    ADD_FAILURE() << node << " is not listed";
    return {};
}

// Checks one node end to end. Both descriptor ioctls must agree on the size, and the descriptor
// must parse to one 64-byte vendor input report and one output report, without IDs. The raw info
// must carry the place's ids, and the ioctl texts must equal the HID_NAME, HID_PHYS and HID_UNIQ
// that udev lists for the node.
void expectDescribes (const VirtualBus& bus, int id, const UsbPlace& place)
{
    Fd fd (bus.nodePath (id));
    // ASSERT_ returns only from this helper, so the calling test goes on to its next node.
    ASSERT_GE (fd.get(), 0) << std::strerror (errno);
    const Described d = describe (fd.get());
    EXPECT_EQ (d.descriptorSize, int (d.descriptor.size()));
    const Layout layout = parse (d.descriptor);
    EXPECT_TRUE (layout.wellFormed);
    EXPECT_EQ (layout.usagePage, 0xFF00u) << "vendor-defined";
    EXPECT_EQ (layout.inputBits, 64u * 8) << "one 64-byte input report";
    EXPECT_EQ (layout.outputBits, 64u * 8) << "one 64-byte output report";
    EXPECT_EQ (layout.featureBits, 0u);
    EXPECT_FALSE (layout.reportIds) << "reports carry no ID";
    EXPECT_EQ (layout.openCollections, 0);
    EXPECT_EQ (d.info.bustype, unsigned (BUS_USB));
    // vendor and product are signed 16-bit fields in hidraw_devinfo, so they are cast before being
    // compared; the keyboard's product 0xc31c would otherwise come out negative.
    EXPECT_EQ (std::uint16_t (d.info.vendor), place.vendorId);
    EXPECT_EQ (std::uint16_t (d.info.product), place.productId);
    const auto listed = listedAt (bus.nodePath (id));
    EXPECT_EQ (d.name, listed.hidTitle) << "the same hid device as udev shows";
    EXPECT_EQ (d.phys, listed.hidPhys);
    EXPECT_EQ (d.uniq, listed.hidUniq);
    EXPECT_EQ (d.uniqResult, int (d.uniq.size()) + 1) << "the text and its end";
}
} // namespace

TEST (HidrawIoctls, EveryNodeDescribesItsOwnDeviceAsUdevShowsIt)
{
    VirtualBus bus;
    bus.answerIoctls (true);
    Simulator first, second;
    // The first controller keeps the default place. other moves the second controller to bus 2 at
    // port path 1.3, and keyboard is a foreign device at path 4 with its own ids, so each of the
    // three nodes must report its own place.
    UsbPlace other;
    other.busnum = 2;
    other.devpath = "1.3";
    UsbPlace keyboard;
    keyboard.devpath = "4";
    keyboard.vendorId = 0x046d;
    keyboard.productId = 0xc31c;
    const int a = bus.plugController (first);
    const int b = bus.plugController (second, other);
    const int k = bus.plugForeign (keyboard);

    expectDescribes (bus, a, UsbPlace());
    expectDescribes (bus, b, other);
    expectDescribes (bus, k, keyboard);
    EXPECT_EQ (listedAt (bus.nodePath (a)).hidTitle, "QDX QDX-Vemo4");
    // The second controller's bus and port path 1.3 appear in its phys text, followed by /input0.
    EXPECT_EQ (listedAt (bus.nodePath (b)).hidPhys, "usb-0000:00:14.0-1.3/input0");
}

TEST (HidrawIoctls, ReportsGoOnThroughTheNodeThatAnswersIoctls)
{
    VirtualBus bus;
    bus.answerIoctls (true);
    Simulator sim;
    const int id = bus.plugController (sim);
    Fd fd (bus.nodePath (id));
    hidraw_devinfo info {};
    ASSERT_EQ (ioctl (fd.get(), HIDIOCGRAWINFO, &info), 0);

    // A write starts with report ID 0, as for any device without IDs, followed by the framed
    // query.
    Bytes request { 0 };
    const Bytes query = frame ({ 0xF0, 0x00 });
    request.insert (request.end(), query.begin(), query.end());
    ASSERT_EQ (::write (fd.get(), request.data(), request.size()), ssize_t (request.size()));
    Bytes answer (64);
    // The node was opened blocking, so this read waits for the answer, which must equal a whole
    // framed 64-byte report.
    ASSERT_EQ (::read (fd.get(), answer.data(), answer.size()), 64);
    EXPECT_EQ (answer, frame ({ 0xF0, 0x80 }));
    // An ioctl after the write and read shows the node still answers ioctls with report traffic in
    // between.
    ASSERT_EQ (ioctl (fd.get(), HIDIOCGRAWINFO, &info), 0) << "ioctls between reports";
}

namespace
{
// A request the host may make, and what the driver answers it: -2 when the
// answer's content is wrong, the error when it fails.
struct OddRequest
{
    const char* what;
    std::function<int (int fd)> ask;
    // result is what ask must return; error is compared with errno only when result is -1.
    int result, error;
};

// Each ask returns the ioctl's own result or folds a content check into it, returning -2 when the
// bytes differ, so a single comparison with result covers both kinds.
const OddRequest oddRequests[] = {
    { "name cut to a small room, without its end",
      [] (int f) { char t[4]; return ioctl (f, HIDIOCGRAWNAME (4), t) == 4 && std::memcmp (t, "QDX ", 4) == 0 ? 4 : -2; }, 4, 0 },
    { "part of the descriptor, the rest of the room untouched",
      [] (int f) {
          hidraw_report_descriptor rd {};
          // Asks for only the first three bytes. The byte after them is set to 0xAA beforehand, so
          // the check sees whether anything was written past the size asked for.
          rd.size = 3;
          rd.value[3] = 0xAA;
          const int r = ioctl (f, HIDIOCGRDESC, &rd);
          return r == 0 && rd.value[0] == 0x06 && rd.value[1] == 0x00 && rd.value[2] == 0xFF && rd.value[3] == 0xAA ? 0 : -2;
      }, 0, 0 },
    { "more descriptor than any device has",
      [] (int f) { hidraw_report_descriptor rd {}; rd.size = HID_MAX_DESCRIPTOR_SIZE; return ioctl (f, HIDIOCGRDESC, &rd); }, -1, EINVAL },
    { "no memory for the answer", [] (int f) { return ioctl (f, HIDIOCGRAWINFO, nullptr); }, -1, EFAULT },
    { "a feature report, which the device has none of",
      [] (int f) { std::uint8_t r[65] = {}; return ioctl (f, HIDIOCGFEATURE (65), r); }, -1, ENOTTY },
    { "an input device's question", [] (int f) { int v = 0; return ioctl (f, EVIOCGVERSION, &v); }, -1, ENOTTY },
    { "a terminal's question", [] (int f) { int n = 0; return ioctl (f, FIONREAD, &n); }, -1, ENOTTY },
    { "non-blocking, which the kernel does for every file",
      [] (int f) { int on = 1; return ioctl (f, FIONBIO, &on) == 0 && (fcntl (f, F_GETFL) & O_NONBLOCK) != 0 ? 0 : -2; }, 0, 0 },
};
} // namespace

TEST (HidrawIoctls, AnswersTheDriverGivesToOddRequests)
{
    VirtualBus bus;
    bus.answerIoctls (true);
    Simulator sim;
    const int id = bus.plugController (sim);
    Fd fd (bus.nodePath (id));
    for (const auto& c : oddRequests)
    {
        // errno is reset so that a case which succeeds cannot pass on an earlier case's error.
        errno = 0;
        EXPECT_EQ (c.ask (fd.get()), c.result) << c.what;
        if (c.result == -1)
        {
            EXPECT_EQ (errno, c.error) << c.what << ": " << std::strerror (errno);
        }
    }
}

// The controller leaves at the end of an update and comes back under a new
// node, and may be unplugged and plugged in again: each node it gets answers
// from the moment its "add" is heard, and an open of a node it has left gets
// ENODEV, as from an unplugged device.
TEST (HidrawIoctls, NodeMadeAgainAnswersAndTheLeftNodeSaysItIsGone)
{
    VirtualBus bus;
    bus.answerIoctls (true);
    Simulator sim;
    const int id = bus.plugController (sim);
    hostside::Monitor monitor;
    Fd before (bus.nodePath (id));
    // Report ID 0 followed by the framed restart request, written on the node opened before the
    // restart.
    const Bytes restart = [] { Bytes r { 0 }; const Bytes f = frame ({ 0xF0, 0x06 }); r.insert (r.end(), f.begin(), f.end()); return r; }();
    ASSERT_EQ (::write (before.get(), restart.data(), restart.size()), ssize_t (restart.size()));
    // The restart must bring eight udev events, covering the leave and the return; waiting for all
    // eight makes sure the new node exists before it is described.
    ASSERT_EQ (monitor.collect (8, kWait).size(), 8u) << "left and came back";
    // nodePath now names the new node, which is kept to compare with the node after the replug.
    const std::string afterRestart = bus.nodePath (id);
    expectDescribes (bus, id, UsbPlace());
    hidraw_devinfo info {};
    errno = 0;
    // The descriptor opened on the old node is still open, but its ioctls now fail with ENODEV.
    EXPECT_EQ (ioctl (before.get(), HIDIOCGRAWINFO, &info), -1);
    EXPECT_EQ (errno, ENODEV);

    bus.unplug (id);
    // Unplugging and plugging again brings another eight events and yet another node path, and the
    // new node must answer like the first one.
    bus.plugAgain (id);
    ASSERT_EQ (monitor.collect (8, kWait).size(), 8u);
    EXPECT_NE (bus.nodePath (id), afterRestart);
    expectDescribes (bus, id, UsbPlace());
}
