/*
 * Drives the update engine end to end against a simulated controller and checks both the requests
 * it sent and the flash it left behind. Each test plugs a device, may arm faults, opens the engine
 * and starts the update. It then inspects the recorded requests through the helpers below: the
 * first update-start request, the order of block starts, and the status polls after each checksum.
 * Flash contents are compared range by range with the update file. A parameterised suite changes
 * the file on disk while one request is held, and expects the update to complete from the bytes
 * read before the change.
 */
#include "EngineFixture.h"

#include <functional>

namespace
{
// The expected first 11 bytes of the update-start request with the main firmware included; the
// next table is the same request when it is skipped. updateStart's result is compared whole
// against them.
const Bytes kUpdateStartWithMain = { 0xF1, 0x08, 0x00, 0x00, 0x1D, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x00 };
const Bytes kUpdateStartWithoutMain = { 0xF2, 0x08, 0x00, 0x00, 0x1D, 0x00, 0xFF, 0x00, 0x10, 0x00, 0x00 };

// Copies the first n bytes of r, so n must not exceed r.size(). The cast to long matches the
// iterator's difference type.
Bytes head (const Bytes& r, size_t n) { return Bytes (r.begin(), r.begin() + (long) n); }

// Returns the first recorded request that isKind matches for sub, or null when none does. The
// pointer is valid only as long as reqs lives.
const Bytes* firstOf (const std::vector<Bytes>& reqs, std::uint8_t sub)
{
    for (const auto& r : reqs)
        if (isKind (r, sub))
            return &r;
    return nullptr;
}

// The update start request's meaningful bytes; none when it was not sent.
Bytes updateStart (const std::vector<Bytes>& reqs)
{
    const Bytes* r = firstOf (reqs, 0x08);
    // Bytes after the eleventh are left out, so only the part held in the tables above takes part
    // in the comparison.
    return r != nullptr ? head (*r, 11) : Bytes {};
}

// Each block in flash order when the main firmware goes too, and when its
// date stamp equals the file's.
const std::vector<BlockStart> kBlocksWithMain = {
    { 0xF1, 0x00000, 0x20000 }, { 0xF1, 0x20000, 0x20000 }, { 0xF1, 0x40000, 0x20000 }, { 0xF1, 0x60000, 0x20000 },
    { 0xF1, 0x80000, 0x10000 }, { 0xF2, 0x90000, 0x20000 }, { 0xF2, 0xB0000, 0x20000 }, { 0xF2, 0xD0000, 0x20000 },
    { 0xF2, 0xF0000, 0x20000 }, { 0xF7, 0x1D0000, 0x10000 },
};
// Without the main firmware the first five blocks are dropped and the last block shrinks to
// 0x1000. That makes 4 × 0x20000 + 0x1000 = 0x81000, the total the second test expects.
const std::vector<BlockStart> kBlocksWithoutMain = {
    { 0xF2, 0x90000, 0x20000 }, { 0xF2, 0xB0000, 0x20000 }, { 0xF2, 0xD0000, 0x20000 },
    { 0xF2, 0xF0000, 0x20000 }, { 0xF7, 0x1D0000, 0x1000 },
};

// How many status requests follow each block's checksum.
std::vector<int> pollsAfterEachChecksum (const std::vector<Bytes>& reqs)
{
    // Each 0x04 request opens a new count at zero, and each later 0x05 request adds one to the
    // newest count. A 0x05 before any 0x04 is dropped. For example 04, 05, 05, 04, 05 gives {2,
    // 1}.
    std::vector<int> polls;
    for (const auto& r : reqs)
    {
        if (isKind (r, 0x04))
            polls.push_back (0);
        else if (isKind (r, 0x05) && ! polls.empty())
            ++polls.back();
    }
    return polls;
}
}

// All three images go: 4 × 0x20000 + 0x10000 = 0x90000, then 4 × 0x20000 = 0x80000, then 0x10000.
// Together that is 0x120000, the total size checked below.
TEST_F (EngineTest, FullUpdateWritesAllThreeImages)
{
    plug (0x20250101);
    open();
    start();
    ASSERT_EQ (status(), UPD_READY);
    EXPECT_EQ (probe->totalSize(), 0x120000);
    EXPECT_EQ (probe->deviceVersion(), "1.00");

    confirmAndFinish();
    EXPECT_EQ (status(), UPD_COMPLETE);
    EXPECT_EQ (probe->progress(), 1.0);
    EXPECT_TRUE (probe->mainFwIncluded());

    const auto reqs = requests();
    EXPECT_EQ (updateStart (reqs), kUpdateStartWithMain);
    EXPECT_EQ (blockStarts (reqs), kBlocksWithMain);
    EXPECT_TRUE (isKind (reqs.back(), 0x06, true)) << "the end of update goes out last";

    EXPECT_TRUE (bus.waitForPlugCount (deviceId, 2, 5000)) << "the controller restarts after the update";
    EXPECT_EQ (status(), UPD_COMPLETE) << "the restart is no removal error";
    // These three ranges are the spans of kBlocksWithMain; flash between 0x110000 and 0x1D0000 is
    // not checked.
    EXPECT_EQ (flashRange (0x000000, 0x090000), fileRange (0x000000, 0x090000));
    EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
    EXPECT_EQ (flashRange (0x1D0000, 0x1E0000), fileRange (0x1D0000, 0x1E0000));
}

TEST_F (EngineTest, SameDateStampSkipsTheMainFirmware)
{
    plug (kValidFileDate, "1.10");
    open();
    // Image 0 is read before the start so the test can show afterwards that it was never written.
    const Bytes image0Before = flashRange (0, 0x90000);
    start();
    ASSERT_EQ (status(), UPD_READY);
    EXPECT_EQ (probe->totalSize(), 0x81000);
    EXPECT_EQ (probe->image (0).m_state, 3);
    EXPECT_EQ (probe->image (2).m_size, 0x1000);

    confirmAndFinish();
    EXPECT_EQ (status(), UPD_COMPLETE);
    EXPECT_FALSE (probe->mainFwIncluded());
    const auto reqs = requests();
    EXPECT_EQ (updateStart (reqs), kUpdateStartWithoutMain);
    EXPECT_EQ (blockStarts (reqs), kBlocksWithoutMain);

    EXPECT_EQ (flashRange (0, 0x90000), image0Before);
    EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
    EXPECT_EQ (flashRange (0x1D0000, 0x1D1000), fileRange (0x1D0000, 0x1D1000));
}

TEST_F (EngineTest, BlankDeviceVersionShowsAsZero)
{
    // A version field of four 0xFF bytes must still display as 0.00.
    plug (0x20250101, "\xFF\xFF\xFF\xFF");
    open();
    start();
    EXPECT_EQ (status(), UPD_READY);
    EXPECT_EQ (probe->deviceVersion(), "0.00");
    // Quits from the ready state without confirming, and the engine thread must end.
    mc->QuitSequence();
    EXPECT_TRUE (threadEnded());
}

TEST_F (EngineTest, BusyBlocksArePolledAgain)
{
    // Each block's checksum is answered busy three times before it is accepted. Over the five
    // blocks of kBlocksWithoutMain that gives 5 × 3 = 15 busy answers, four status requests per
    // block, and at least 5 × 4 × 100 = 2000 ms in all.
    device.setBusyPolls (3);
    plug (kValidFileDate);
    open();
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    runUpdate();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
    ASSERT_EQ (status(), UPD_COMPLETE);

    // Between each accepted checksum and the next block: four status requests.
    EXPECT_EQ (pollsAfterEachChecksum (requests()), std::vector<int> (5, 4));
    EXPECT_EQ (counters().busyAnswers, 15);
    EXPECT_GE (elapsed, 5 * 4 * 100) << "each poll waits the 100 ms poll pause";
}

TEST_F (EngineTest, QuitDuringTransferStopsAtOnce)
{
    plug();
    // The 100th data request is held for 4000 ms, longer than the 3000 ms limit below. A quit that
    // returns sooner shows the wait was cut short.
    fault ("data#100:delay=4000");
    open();
    start();
    probe->pressMainButton();
    ASSERT_TRUE (pumpUntil ([this] { return counters().byKind[(size_t) sim::RequestKind::Data] >= 100; }, 30000));

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    mc->QuitSequence();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
    EXPECT_TRUE (threadEnded());
    EXPECT_LT (elapsed, 3000) << "the waiting exchange is woken, not timed out";

    const auto sent = requests().size();
    // Waiting on a condition that is never true just pumps 300 ms of events, so any late request
    // would be recorded.
    pumpUntil ([] { return false; }, 300);
    const auto reqs = requests();
    EXPECT_EQ (reqs.size(), sent) << "nothing goes out after the stop";
    for (const auto& r : reqs)
        EXPECT_FALSE (isKind (r, 0x06, true)) << "no end of update after a stop";
}

// The update file changes on disk while the controller is being written: a
// download or copy finishing over it, an editor saving in place, a removable
// disk going away. Only the bytes that were validated may reach the
// controller, and the update still completes from them.
struct FileChange
{
    const char* name;
    const char* pause;            // a fault that holds the engine while the file changes
    sim::RequestKind pausedKind;  // the request held, and which one of its kind
    // The test waits until this many requests of pausedKind have been counted before it changes
    // the file.
    int pausedNth;
    // Receives the update file and the fixture's original bytes, which the rewrite case inverts
    // byte by byte.
    std::function<void (const juce::File&, const Bytes&)> change;
};

// gtest prints a parameter through PrintTo; here only the case name is printed.
void PrintTo (const FileChange& c, std::ostream* os) { *os << c.name; }

Bytes otherValidFile()
{
    // A different date stamp and version, so the replacement is itself a well-formed update file.
    const std::uint8_t stamp[4] = { 0x20, 0x27, 0x01, 0x15 };
    return updfile::makeUpdFile ("2.00", stamp, 99);
}

const FileChange kFileChanges[] = {
    { "ReplacedByAnotherValidFileAfterBlock1", "status#1:delay=1500", sim::RequestKind::BlockStatus, 1,
      [] (const juce::File& f, const Bytes&) {
          const auto other = otherValidFile();
          // The new content is written to a sibling file and then moved over the update file, as a
          // finishing download renames its partial file.
          const auto temp = f.getSiblingFile ("download.part");
          ASSERT_TRUE (temp.replaceWithData (other.data(), other.size()));
          ASSERT_TRUE (temp.moveFileTo (f));
      } },
    { "RewrittenInPlaceDuringBlock2", "data#2500:delay=1500", sim::RequestKind::Data, 2500,
      [] (const juce::File& f, const Bytes& original) {
          juce::FileOutputStream out (f);
          ASSERT_TRUE (out.openedOk());
          // Inverts one byte at each offset, from the first blocks to the last image. The flash
          // checks still expect the original bytes.
          for (juce::int64 at : { 0x20010, 0x40000, 0x6FFFF, 0xA0000, 0x1D0000 })
          {
              ASSERT_TRUE (out.setPosition (at));
              out.writeByte ((char) ~original[(size_t) at]);
          }
          out.flush();
      } },
    { "CutShortAfterBlock1", "status#1:delay=1500", sim::RequestKind::BlockStatus, 1,
      [] (const juce::File& f, const Bytes& original) { ASSERT_TRUE (f.replaceWithData (original.data(), 0xC0000)); } },
    { "DeletedAfterBlock1", "status#1:delay=1500", sim::RequestKind::BlockStatus, 1,
      [] (const juce::File& f, const Bytes&) { ASSERT_TRUE (f.deleteFile()); } },
};

class FileChangeTest : public EngineTest, public ::testing::WithParamInterface<FileChange> {};

TEST_P (FileChangeTest, OnlyTheValidatedBytesAreSent)
{
    const auto& c = GetParam();
    plug (0x20250101);
    // The 1500 ms delay on the held request keeps the engine waiting for its answer while change
    // runs.
    fault (c.pause);
    open();
    start();
    ASSERT_EQ (status(), UPD_READY);
    probe->pressMainButton();
    // The held request has arrived: the engine waits for its answer.
    ASSERT_TRUE (pumpUntil ([&] { return counters().byKind[(size_t) c.pausedKind] >= c.pausedNth; }, 30000));
    // file holds the bytes the fixture wrote before the start; change rewrites the disk copy
    // relative to them.
    c.change (updateFile(), file);

    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 60000));
    EXPECT_EQ (status(), UPD_COMPLETE);
    // Whatever change did on disk, every written range must equal the original file.
    EXPECT_EQ (flashRange (0x000000, 0x090000), fileRange (0x000000, 0x090000));
    EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
    EXPECT_EQ (flashRange (0x1D0000, 0x1E0000), fileRange (0x1D0000, 0x1E0000));
}

// The name generator turns each case's name into the test's suffix, so a failing case is named in
// the output.
INSTANTIATE_TEST_SUITE_P (EngineTest, FileChangeTest, ::testing::ValuesIn (kFileChanges),
                          [] (const ::testing::TestParamInfo<FileChange>& info) { return std::string (info.param.name); });

TEST_F (EngineTest, NoControllerGivesNotConnected)
{
    open();
    probe->pressMainButton();
    // With no controller plugged, the main button ends the thread with a not-connected status
    // instead of waiting.
    EXPECT_EQ (status(), ERR_NOT_CONNECTED);
    EXPECT_TRUE (threadEnded());
}

TEST_F (EngineTest, ControllerPluggedInLaterIsUsed)
{
    open();
    plug();
    // Arrival is handled through pumped events, so the test waits until the link reports connected
    // before the update.
    ASSERT_TRUE (pumpUntil ([this] { return probe->hidCtrl().m_connected.load() == 1; }, 5000));
    runUpdate();
    EXPECT_EQ (status(), UPD_COMPLETE);
}

TEST_F (EngineTest, SecondClickDuringTheDeviceCheckIsIgnored)
{
    plug();
    // The mode answer is delayed 300 ms so the second press lands during the device check. A
    // single mode query shows that press was ignored.
    fault ("mode:delay=300");
    open();
    probe->pressMainButton();
    probe->pressMainButton();
    start();
    EXPECT_EQ (status(), UPD_READY);
    EXPECT_EQ (counters().byKind[(size_t) sim::RequestKind::ModeQuery], 1);
}

TEST_F (EngineTest, SystemQuitDuringTransferStopsTheThreadFirst)
{
    plug();
    open();
    start();
    probe->pressMainButton();
    ASSERT_TRUE (pumpUntil ([this] { return counters().byKind[(size_t) sim::RequestKind::Data] >= 500; }, 30000));
    // Destroying the probe and the engine without QuitSequence must still stop the thread: the
    // request count must not grow over the next 200 ms.
    probe.reset();
    mc.reset(); // the window goes without the quit sequence
    const auto sent = requests().size();
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (requests().size(), sent);
}
