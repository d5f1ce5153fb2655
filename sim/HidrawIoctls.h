#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// The hidraw driver's own answers about a node: its report descriptor, bus
// and ids, name, place and serial number. A host asks them before it talks
// to a device (Wine's HID bus drops a node that does not answer them);
// reports themselves still go through the node's pseudo-terminal.
namespace sim
{
struct HidrawIdentity
{
    int vendorId = 0;
    int productId = 0;
    std::string name; // HIDIOCGRAWNAME
    std::string phys; // HIDIOCGRAWPHYS
    std::string uniq; // HIDIOCGRAWUNIQ
};

// What every node of the bus describes: one 64-byte input and one 64-byte
// output report of a vendor-defined usage page, without report IDs.
const std::vector<std::uint8_t>& hidrawReportDescriptor();

// One node's answers. Once its device has left, an open made before then
// gets ENODEV, as from a node whose device was unplugged.
struct HidrawNode
{
    HidrawIdentity identity;          // fixed once answering
    std::atomic<bool> gone { false }; // set by the thread that unplugs, read by umockdev's worker thread
};

// From now on, every process of the testbed that opens `node` (a "/dev/..."
// path) gets these answers. Call it before the node's device is added, so
// that no host that hears the "add" meets the node unanswered. `everyone`
// opens the answering socket to every user, as programs run as others must
// reach it.
std::shared_ptr<HidrawNode> answerHidrawIoctls (UMockdevTestbed* testbed, const std::string& root,
                                                const std::string& node, const HidrawIdentity& identity,
                                                bool everyone);
// The device has left: opens made from now on are no longer answered (there
// is no node to open), and those still open get ENODEV.
void stopAnsweringHidrawIoctls (UMockdevTestbed* testbed, const std::string& node, HidrawNode& answers);
} // namespace sim
