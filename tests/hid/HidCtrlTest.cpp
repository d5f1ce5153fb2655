/*
 * Tests the HidCtrl link against controllers simulated on a fake bus. The tests cover which
 * controller it adopts, how arrivals, removals and input reach its handler, and how reports go
 * out. Each test plugs simulated devices at bus locations with a digit-coded release number, then
 * initialises ctrl with the fixture's event log as handler. It sends reports and waits for the
 * events the log records, and the log snapshots the link's state inside each callback. Only one
 * link can be initialised at a time; finalize clears the shared instance so another can start, and
 * several tests rely on that order.
 */
#include "HidTestBench.h"

#include "hid/HidUtil.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace
{
// The mode and version queries are 64-byte reports, all zero except a leading 0xF0 and, for the
// version query, 0x01 after it.
const Bytes kModeQuery = [] {
    Bytes r (64, 0);
    r[0] = 0xF0;
    return r;
}();
const Bytes kVersionQuery = [] {
    Bytes r (64, 0);
    r[0] = 0xF0;
    r[1] = 0x01;
    return r;
}();

// The locations of attached controllers of the device type, in the order HidUtil lists them.
std::vector<std::string> attachedLocations()
{
    std::vector<std::string> out;
    for (const auto& a : HidUtil::attachedControllers (kQdxVemo4DeviceType))
        out.push_back (a.location);
    return out;
}
} // namespace

// Location 1.2 comes before 3, so the controller plugged second is adopted, and its 0x0200 release
// reads as version 200.
TEST_F (HidLinkTest, AdoptsTheLowerLocationAndIgnoresTheOtherUntilItComesBack)
{
    const int higher = bus.plugController (device, at (1, "3", 0x0100));
    const int lower = bus.plugController (other, at (1, "1.2", 0x0200));

    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    EXPECT_EQ (ctrl.m_connected.load(), 1);
    EXPECT_EQ (ctrl.m_version, 200);
    ASSERT_TRUE (send (kModeQuery));
    ASSERT_TRUE (bus.waitForRequests (lower, 1, 5000));
    EXPECT_TRUE (requestsOf (higher).empty());

    // Once the adopted controller is gone, the link stays disconnected and does not switch to the
    // one still attached.
    bus.unplug (lower);
    ASSERT_TRUE (waitFor ("removal"));
    EXPECT_EQ (ctrl.m_connected.load(), 0);
    EXPECT_FALSE (send (kModeQuery)) << "the controller still attached is not adopted";

    // Replugging the other controller makes it arrive anew. Only an arrival is adopted, so the
    // version now reads 100.
    bus.unplug (higher);
    bus.plugAgain (higher);
    ASSERT_TRUE (waitFor ("matching"));
    EXPECT_EQ (ctrl.m_connected.load(), 1);
    EXPECT_EQ (ctrl.m_version, 100);
    EXPECT_TRUE (send (kModeQuery));
    EXPECT_TRUE (bus.waitForRequests (higher, 1, 5000));
    EXPECT_EQ (log.count ("removal"), 1) << "the adopted controller's removal is delivered once";
}

TEST_F (HidLinkTest, ControllerPluggedInLaterReachesTheHandler)
{
    // With nothing plugged, initialize fails yet keeps watching for arrivals, as the later
    // matching event shows.
    EXPECT_FALSE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    EXPECT_EQ (ctrl.m_connected.load(), 0);

    // An unrelated vendor and product, and the controller's product ID under another vendor ID,
    // must both be passed over without an event.
    bus.plugForeign (at (1, "1", 0x0100, 0x046D, 0xC31C));
    bus.plugForeign (at (1, "2", 0x0100, kMakerVendorId + 1, kQdxVemo4ProductId));
    const int id = bus.plugController (device, at (1, "4", 0x0123));
    EXPECT_FALSE (send (kModeQuery)) << "not connected before the arrival is handled";
    ASSERT_TRUE (waitFor ("matching"));

    EXPECT_EQ (log.events, std::vector<std::string> { "matching" });
    EXPECT_EQ (log.atMatching.connected, 1);
    EXPECT_EQ (log.atMatching.version, 123);
    EXPECT_EQ (log.atMatching.length, 0u) << "no report yet";
    EXPECT_TRUE (requestsOf (id).empty()) << "the send before the arrival never left";
    EXPECT_TRUE (send (kModeQuery));
    EXPECT_TRUE (bus.waitForRequests (id, 1, 5000));
}

TEST_F (HidLinkTest, VersionDigitsReadAsDecimal)
{
    // Each hex digit is taken as one decimal digit at its own value: 0x0123 gives 123, and 0x001A
    // gives 1 × 10 + 10 = 20.
    const std::pair<int, int> cases[] = { { 0x0123, 123 }, { 0x1234, 1234 }, { 0x001A, 20 }, { 0x0000, 0 } };
    for (const auto& [bcd, expected] : cases)
    {
        SCOPED_TRACE (bcd);
        const int id = bus.plugController (device, at (1, "2", bcd));
        // A fresh link for each case, finalised and its device unplugged before the next, because
        // only one link may be initialised at a time.
        HidCtrl c;
        EventLog owner (c);
        ASSERT_TRUE (c.initialize (&owner, kQdxVemo4DeviceType));
        EXPECT_EQ (c.m_version, expected);
        c.finalize();
        bus.unplug (id);
    }
}

TEST_F (HidLinkTest, RemovalClearsTheStateBeforeTheHandlerHearsOfIt)
{
    const int id = bus.plugController (device, at (1, "2", 0x0145));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    ASSERT_TRUE (send (kModeQuery));
    ASSERT_TRUE (waitFor ("input"));
    // A full answer fills all 64 bytes; the removal below must reset that length.
    ASSERT_EQ (ctrl.m_inputLength, 64u);
    ASSERT_EQ (ctrl.m_version, 145);

    bus.unplug (id);
    ASSERT_TRUE (waitFor ("removal"));
    // atRemoval is captured inside the callback, so connection, version, input length and data
    // must already be cleared when the handler runs.
    EXPECT_EQ (log.atRemoval.connected, 0);
    EXPECT_EQ (log.atRemoval.version, 0);
    EXPECT_EQ (log.atRemoval.length, 0u);
    EXPECT_TRUE (log.atRemoval.dataZero);
    EXPECT_FALSE (send (kModeQuery));

    // The node hung up too; the removal still runs once. A new arrival
    // after it shows that every earlier event has been handled.
    bus.plugAgain (id);
    ASSERT_TRUE (waitFor ("matching"));
    EXPECT_EQ (log.events, (std::vector<std::string> { "input", "removal", "matching" }));
}

namespace
{
// The first byte of the extra report, and how many reports reach the handler.
struct Unsolicited
{
    // delivered counts every report that reaches the handler, the answer included.
    int firstByte, delivered;
};

// A first byte below 0xF0 is dropped, leaving one delivered report; 0xF0 and above pass, giving
// two.
const Unsolicited unsolicitedFirst[] = { { 0xEF, 1 }, { 0x00, 1 }, { 0xF0, 2 }, { 0xFF, 2 } };
} // namespace

// The simulator sends an extra report with the given first byte before its
// answer (first byte 0xF0) to the mode query.
TEST_F (HidLinkTest, OnlyReportsFromF0UpReachTheHandler)
{
    sim::Simulator twin; // the same device without faults: its answer
    const Bytes answer = twin.handle (kModeQuery.data(), kModeQuery.size()).answers.at (0);
    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    for (const auto& c : unsolicitedFirst)
    {
        SCOPED_TRACE (c.firstByte);
        // Both logs are cleared for each case so the counts cover only that case's reports.
        log.inputs.clear();
        log.events.clear();
        bus.withSimulator (id, [&] (sim::Simulator& s) {
            // Earlier faults are cleared so each case arms only its own unsolicited report.
            s.faults().clear();
            fault (s, "mode#0:unsolicited=" + std::to_string (c.firstByte));
        });
        ASSERT_TRUE (send (kModeQuery));
        // The wait ends on the answer itself rather than a count, so an extra report delivered
        // first cannot end it early.
        ASSERT_TRUE (pumpUntil ([&] { return ! log.inputs.empty() && log.inputs.back() == answer; }, 5000));
        ASSERT_EQ (int (log.inputs.size()), c.delivered);
        if (c.delivered == 2)
        {
            EXPECT_EQ (log.inputs.front()[0], c.firstByte);
        }
        for (const auto& r : log.inputs)
            EXPECT_EQ (r.size(), 64u);
    }
}

// The version answer is cut to 10 bytes. The link must report length 10, while the input buffer
// keeps bytes 10 to 63 of the previous mode answer.
TEST_F (HidLinkTest, ShortReportKeepsTheRestOfTheLastOne)
{
    const int id = bus.plugController (device, at (1, "2"));
    bus.withSimulator (id, [&] (sim::Simulator& s) {
        s.setDateAndVersion (0x20250101, "1.00");
        fault (s, "version:short=10");
    });
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    ASSERT_TRUE (send (kModeQuery));
    ASSERT_TRUE (waitFor ("input"));
    // wholeInput holds the whole buffer, past the reported length, which the last check compares.
    const Bytes modeAnswer = log.wholeInput;

    ASSERT_TRUE (send (kVersionQuery));
    ASSERT_TRUE (waitFor ("input", 2));
    sim::Simulator twin; // the same device without the fault: its whole answer
    twin.setDateAndVersion (0x20250101, "1.00");
    const auto full = twin.handle (kVersionQuery.data(), kVersionQuery.size()).answers.at (0);

    EXPECT_EQ (ctrl.m_inputLength, 10u);
    EXPECT_EQ (log.inputs.back(), Bytes (full.begin(), full.begin() + 10));
    EXPECT_EQ (Bytes (log.wholeInput.begin() + 10, log.wholeInput.end()), Bytes (modeAnswer.begin() + 10, modeAnswer.end()));
}

// The bus cuts the byte stream every 65 bytes and drops the first: two
// reports arrive whole and in order only if each went out as report ID
// and 64 bytes.
TEST_F (HidLinkTest, SentReportsReachTheDeviceWhole)
{
    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    Bytes first (64), second (64);
    for (int i = 0; i < 64; ++i)
    {
        first[i] = std::uint8_t (0xF0 + i);
        // Two distinct byte patterns, so a report that arrived cut, shifted or merged with the
        // other would show as a mismatch.
        second[i] = std::uint8_t (0x80 ^ (i * 7));
    }
    ASSERT_TRUE (send (first));
    ASSERT_TRUE (send (second));
    ASSERT_TRUE (bus.waitForRequests (id, 2, 5000));
    EXPECT_EQ (requestsOf (id), (std::vector<Bytes> { first, second }));
}

TEST_F (HidLinkTest, SendDataNeedsAConnectedController)
{
    unsigned char byte = 0xF0;
    // Sending before initialize fails at once.
    EXPECT_FALSE (ctrl.sendData (&byte, 1)) << "before initialize";
    EXPECT_FALSE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    EXPECT_FALSE (send (kModeQuery)) << "no controller";

    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (waitFor ("matching"));
    // Null data or a zero length is refused even while connected.
    EXPECT_FALSE (ctrl.sendData (nullptr, 64));
    EXPECT_FALSE (ctrl.sendData (&byte, 0));
    EXPECT_TRUE (send (kModeQuery));

    // A second finalize must leave the link as the first one did.
    ctrl.finalize();
    ctrl.finalize();
    EXPECT_FALSE (send (kModeQuery)) << "after finalize";
    // Only the one report sent before finalize reaches the device.
    ASSERT_TRUE (bus.waitForRequests (id, 1, 5000));
    EXPECT_EQ (requestsOf (id).size(), 1u);
}

TEST_F (HidLinkTest, FinalizeSilencesTheHandlerAndFreesTheLink)
{
    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    ctrl.finalize();
    ctrl.finalize();
    // finalize clears the shared HidUtil instance, and that is what lets the next link below
    // initialise.
    EXPECT_EQ (HidUtil::m_pinstance, nullptr);

    // The controller is free for a new link, which hears of its removal;
    // the finalised one hears nothing.
    HidCtrl next;
    EventLog nextLog (next);
    ASSERT_TRUE (next.initialize (&nextLog, kQdxVemo4DeviceType));
    // sendData takes a non-const pointer, hence the cast on the constant query.
    ASSERT_TRUE (next.sendData (const_cast<unsigned char*> (kModeQuery.data()), 64));
    ASSERT_TRUE (pumpUntil ([&] { return nextLog.count ("input") == 1; }, 5000));
    bus.unplug (id);
    ASSERT_TRUE (pumpUntil ([&] { return nextLog.count ("removal") == 1; }, 5000));
    EXPECT_EQ (nextLog.events, (std::vector<std::string> { "input", "removal" }));
    EXPECT_TRUE (log.events.empty());
}

TEST_F (HidLinkTest, SecondLinkFailsAndLeavesTheFirstWorking)
{
    bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    {
        HidCtrl second;
        EventLog secondLog (second);
        // A second link cannot initialise while the first holds the shared instance, and neither
        // can the first initialise again.
        EXPECT_FALSE (second.initialize (&secondLog, kQdxVemo4DeviceType));
        EXPECT_EQ (second.m_connected.load(), 0);
        EXPECT_FALSE (second.sendData (const_cast<unsigned char*> (kModeQuery.data()), 64));
        EXPECT_FALSE (ctrl.initialize (&log, kQdxVemo4DeviceType)) << "nor does the first one twice";
    }
    // The first link still sends and receives after both failed attempts.
    ASSERT_TRUE (send (kModeQuery));
    EXPECT_TRUE (waitFor ("input"));
}

// The lower controller's node is gone from /dev: it is skipped with a
// message, and the next controller is adopted.
TEST_F (HidLinkTest, NodeThatCannotBeOpenedIsNotAdopted)
{
    const int lower = bus.plugController (device, at (1, "1"));
    // Removing the node's file makes opening it fail when the controller is found.
    ASSERT_EQ (::unlink (faked (bus.nodePath (lower)).c_str()), 0);

    // The refusal goes to standard error, which must name the node path, the reason and the rule
    // file.
    testing::internal::CaptureStderr();
    const bool adopted = ctrl.initialize (&log, kQdxVemo4DeviceType);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE (adopted);
    EXPECT_EQ (ctrl.m_connected.load(), 0);
    EXPECT_NE (err.find (bus.nodePath (lower)), std::string::npos) << err;
    EXPECT_NE (err.find ("no such device"), std::string::npos) << err;
    EXPECT_NE (err.find ("70-qdxvemo4.rules"), std::string::npos) << err;

    // The next controller to arrive is adopted, with its 0x0300 release read as version 300.
    const int higher = bus.plugController (other, at (1, "2", 0x0300));
    ASSERT_TRUE (waitFor ("matching"));
    EXPECT_EQ (ctrl.m_version, 300);
    ASSERT_TRUE (send (kModeQuery));
    EXPECT_TRUE (bus.waitForRequests (higher, 1, 5000));
}

namespace
{
// An owner whose only state is safe to read from the sending thread.
struct RemovalFlag : HidHandler
{
    // Atomic because the sending thread reads it while the removal callback sets it during
    // pumping.
    std::atomic<bool> removed { false };
    void removalCallBack() override { removed = true; }
    void matchingCallBack() override {}
    void inputCallBack (int) override {}
};
} // namespace

// The update thread keeps sending while the controller is unplugged on the
// message thread: no send may start after the handler heard of the removal
// and still succeed, and nothing may touch a closed descriptor.
TEST_F (HidLinkTest, RemovalDuringSendsFromAnotherThread)
{
    const int id = bus.plugController (device, at (1, "2"));
    RemovalFlag owner;
    HidCtrl racing;
    ASSERT_TRUE (racing.initialize (&owner, kQdxVemo4DeviceType));

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 }, sentAfterRemoval { 0 };
    // Each send is counted under the flag read just before it. A success counted after a true read
    // would be a send that started after the handler heard of the removal.
    std::thread updateThread ([&] {
        Bytes report = kModeQuery;
        while (! stop)
        {
            const bool removedBefore = owner.removed.load();
            if (racing.sendData (report.data(), report.size()))
                ++(removedBefore ? sentAfterRemoval : sent);
        }
    });
    // Twenty requests arriving first show that sends were flowing before the unplug.
    ASSERT_TRUE (bus.waitForRequests (id, 20, 5000));
    bus.unplug (id);
    EXPECT_TRUE (pumpUntil ([&] { return owner.removed.load(); }, 5000));
    stop = true;
    updateThread.join();

    EXPECT_GE (sent.load(), 20);
    EXPECT_EQ (sentAfterRemoval.load(), 0);
    EXPECT_EQ (racing.m_connected.load(), 0);
    racing.finalize();
}

// A host serving several controllers binds its link to one location: the
// other controller is never adopted, also not when the chosen one restarts.
// Port 17 and port 1 look alike in the packed LocationID (one digit per port).
TEST_F (HidLinkTest, AdoptsOnlyTheControllerAtTheChosenLocation)
{
    // A foreign device at port 2 stays out of the list, and port 17 is listed after port 1.
    const int lower = bus.plugController (other, at (1, "1", 0x0200));
    bus.plugForeign (at (1, "2", 0x0100, kMakerVendorId + 1, kQdxVemo4ProductId));
    const int chosen = bus.plugController (device, at (1, "17", 0x0100));
    EXPECT_EQ (attachedLocations(), (std::vector<std::string> { "1-1", "1-17" })) << "controllers only, in bus order";

    // The third argument binds the link to location 1-17, so the controller at 1-1 is passed over.
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType, "1-17"));
    EXPECT_EQ (ctrl.m_version, 100);
    ASSERT_TRUE (send (kModeQuery));
    ASSERT_TRUE (bus.waitForRequests (chosen, 1, 5000));

    bus.unplug (chosen);
    ASSERT_TRUE (waitFor ("removal"));
    // The other controller arrives again while the chosen one is gone, and it must still not be
    // adopted.
    bus.unplug (lower);
    bus.plugAgain (lower);
    bus.plugAgain (chosen);
    ASSERT_TRUE (waitFor ("matching"));
    EXPECT_EQ (ctrl.m_version, 100);
    EXPECT_TRUE (send (kModeQuery));
    // Two requests reach the chosen controller: one before its restart and one after.
    EXPECT_TRUE (bus.waitForRequests (chosen, 2, 5000));
    EXPECT_TRUE (requestsOf (lower).empty());
}
