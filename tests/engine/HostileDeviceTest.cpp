#include "EngineFixture.h"

// Controllers that misbehave beyond one wrong answer: reports longer than the
// protocol's 64 bytes, and reports that answer nothing, one by one or in a
// flood.

namespace
{
Bytes report (std::initializer_list<std::uint8_t> head)
{
    Bytes r (64, 0);
    std::copy (head.begin(), head.end(), r.begin());
    return r;
}

class HostileDeviceTest : public EngineTest
{
protected:
    // Reports that answer nothing, sent and read while the update waits for
    // the user, the update thread running.
    void chatterWhileReady (const Bytes& chatter, long count)
    {
        start();
        ASSERT_EQ (status(), UPD_READY);
        bus.sendUnsolicited (deviceId, chatter, count);
        ASSERT_TRUE (pumpUntil ([this] { return bus.hostHasReadAll (deviceId); }, 30000));
        ASSERT_EQ (bus.unsolicitedSent (deviceId), count);
    }

    // A flood without end from the moment the update waits for the user,
    // well under way when this returns.
    void floodFromReady (const Bytes& flood)
    {
        plug();
        open();
        start();
        ASSERT_EQ (status(), UPD_READY);
        bus.sendUnsolicited (deviceId, flood, -1);
        ASSERT_TRUE (pumpUntil ([this] { return bus.unsolicitedSent (deviceId) > 5000; }, 30000));
    }
};

// A hidraw node cuts a longer report at the reader's 64 bytes. The virtual
// bus's pseudo-terminal keeps no report boundaries, so there the tail comes
// as further 64-byte reports of zeros, which the device link drops. Either
// way the answer is the report's first 64 bytes.
class LongAnswerTest : public EngineTest, public ::testing::WithParamInterface<int> {};
} // namespace

TEST_P (LongAnswerTest, UpdateGoesByTheFirst64Bytes)
{
    plug (kValidFileDate);
    fault ("any#0:long=" + std::to_string (GetParam()));
    open();
    runUpdate();
    EXPECT_EQ (status(), UPD_COMPLETE);
    EXPECT_EQ (counters().faultsFired, counters().exchanges) << "every answer was long";
    EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
}

INSTANTIATE_TEST_SUITE_P (Engine, LongAnswerTest, ::testing::Values (128, 1024));

// Reports that look like image 0's refusals, come before the update's first
// request was sent: none may stand in for an answer.
TEST_F (HostileDeviceTest, ChatterBeforeTheUpdateIsNotTakenForAnAnswer)
{
    plug();
    open();
    chatterWhileReady (report ({ 0xF1, 0x81, 0x01 }), 200);
    confirmAndFinish();
    EXPECT_EQ (status(), UPD_COMPLETE);
    EXPECT_EQ (flashRange (0x000000, 0x090000), fileRange (0x000000, 0x090000));
}

// A flood of reports that match no request: the window's thread keeps serving
// other work, one of them lands in an exchange and ends the update on an
// error, and the flood goes on to the end without harm.
TEST_F (HostileDeviceTest, FloodKeepsTheWindowResponsiveAndEndsTheUpdateOnAnError)
{
    ASSERT_NO_FATAL_FAILURE (floodFromReady (report ({ 0xFF, 0x80 })));

    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (pumpUntil ([&delivered] { return delivered.load(); }, 5000));

    const long sentBefore = bus.unsolicitedSent (deviceId);
    confirmAndFinish (30000);
    EXPECT_EQ (status(), ERR_UNEXPECTED);
    EXPECT_GT (bus.unsolicitedSent (deviceId), sentBefore) << "the flood went on all along";
    const auto reqs = requests();
    EXPECT_FALSE (isKind (reqs.back(), 0x06, true)) << "no end of update";
}

// The unplugging comes through udev on the same event loop as the reports:
// a flood must not hide it.
TEST_F (HostileDeviceTest, RemovalDuringAFloodIsNoticed)
{
    ASSERT_NO_FATAL_FAILURE (floodFromReady (report ({ 0xF1, 0x80 })));
    bus.unplug (deviceId);
    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 10000));
    EXPECT_EQ (status(), ERR_DEVICE_REMOVED);
    EXPECT_EQ (probe->hidCtrl().m_connected.load(), 0);
}
