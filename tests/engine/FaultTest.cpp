/*
 * Each row of the fault table plants one fault in the simulated controller, runs a whole update
 * through the fixture and checks two things: the status it ends with, and where the simulator's
 * request log stops. indexOf finds the faulty request in that log by its kind and ordinal. The
 * row's After value then decides the tail check: either nothing follows the faulty request, or the
 * rest of its block follows without a checksum. The remaining tests cover a bad device version,
 * removal while the user is asked to confirm, a silent device, stray reports, and every status
 * byte answering the mode query.
 */
#include "EngineFixture.h"

namespace
{
// Which request a fault hits: the nth of a kind, found by its first two bytes.
struct Target
{
    // The second byte a request must carry, as isKind checks it.
    std::uint8_t sub;
    // True only for requests whose first byte is 0xF0; false for those with any other first byte.
    bool device;
    // Counted from 1: nth 1 is the first request of the kind, and nth 0 or too large a count finds
    // nothing.
    int nth;
};

// Counts requests of the target's kind in log order and returns the index of the nth one, or -1.
// For example, with the log mode, version, start, block, data, data and the target {0x03, false,
// 2}, it returns 5.
long indexOf (const std::vector<Bytes>& reqs, const Target& t)
{
    int seen = 0;
    for (size_t i = 0; i < reqs.size(); ++i)
        if (isKind (reqs[i], t.sub, t.device) && ++seen == t.nth)
            return (long) i;
    return -1;
}

enum class After
{
    Nothing,             // the faulty exchange was the last one
    RestOfBlockNoChecksum // the block's remaining pieces, then nothing
};

struct FaultCase
{
    const char* fault;
    Target target;
    int status;
    After after;
};

void PrintTo (const FaultCase& c, std::ostream* os) { *os << c.fault; }

// The number after '#' in a plan matches the target's nth, and plans without one hit the first
// request of their kind; the plan text itself is parsed by the fixture's fault().
const FaultCase kFaults[] = {
    { "mode:refuse=1",         { 0x00, true, 1 },  0xE31, After::Nothing },
    { "mode:refuse=2",         { 0x00, true, 1 },  0xE33, After::Nothing },
    { "mode:refuse=3",         { 0x00, true, 1 },  0xE34, After::Nothing },
    { "mode:refuse=4",         { 0x00, true, 1 },  0xE35, After::Nothing },
    { "mode:refuse=5",         { 0x00, true, 1 },  0xE41, After::Nothing },
    { "mode:answer=0x85",      { 0x00, true, 1 },  0xE41, After::Nothing },
    { "version:answer=0x80",   { 0x01, true, 1 },  0xE41, After::Nothing },
    { "start:refuse=1",        { 0x08, false, 1 }, 0xE41, After::Nothing },
    { "block#2:answer=0x85",   { 0x02, false, 2 }, 0xE41, After::Nothing },
    { "data#7:refuse=1",       { 0x03, false, 7 }, 0xE41, After::RestOfBlockNoChecksum },
    { "data#7:wrongcmd",       { 0x03, false, 7 }, 0xE41, After::RestOfBlockNoChecksum },
    { "length#1:refuse=2",     { 0x07, false, 1 }, 0xE41, After::RestOfBlockNoChecksum },
    { "checksum#1:refuse=2",   { 0x04, false, 1 }, 0xE33, After::Nothing },
    { "checksum#1:refuse=3",   { 0x04, false, 1 }, 0xE41, After::Nothing },
    { "status#1:refuse=3",     { 0x05, false, 1 }, 0xE34, After::Nothing },
    { "status#1:refuse=4",     { 0x05, false, 1 }, 0xE35, After::Nothing },
    { "status#1:refuse=2",     { 0x05, false, 1 }, 0xE41, After::Nothing },
    { "status#2:answer=0x80",  { 0x05, false, 2 }, 0xE41, After::Nothing },
    { "start:leave-before",    { 0x08, false, 1 }, 0xE37, After::Nothing },
    { "block#3:leave-before",  { 0x02, false, 3 }, 0xE37, After::Nothing },
    { "data#50:leave-before",  { 0x03, false, 50 }, 0xE37, After::Nothing },
    { "checksum#1:leave-before", { 0x04, false, 1 }, 0xE37, After::Nothing },
    { "status#2:leave-before", { 0x05, false, 2 }, 0xE37, After::Nothing },
    { "status#1:leave-after",  { 0x05, false, 1 }, 0xE37, After::Nothing },
};

class FaultTest : public EngineTest, public ::testing::WithParamInterface<FaultCase> {};

// A refused piece does not stop the block: its remaining pieces follow,
// ending with the last-length request and the last piece; no checksum.
void expectRestOfBlockWithoutChecksum (const std::vector<Bytes>& reqs, long at)
{
    // Two requests are the least the checks below need, since they look at the last and the
    // second-to-last.
    ASSERT_GE (reqs.size(), 2u);
    // A checksum or status request anywhere after the faulty piece fails the test here.
    for (size_t i = (size_t) at + 1; i < reqs.size(); ++i)
        ASSERT_TRUE (isKind (reqs[i], 0x03) || isKind (reqs[i], 0x07)) << "request " << i;
    EXPECT_TRUE (isKind (reqs[reqs.size() - 2], 0x07));
    EXPECT_TRUE (isKind (reqs.back(), 0x03));
}
}

TEST_P (FaultTest, EndsWithItsErrorIdAndSendsNoMore)
{
    const auto& c = GetParam();
    plug();
    // The fault is added before the main component exists, so the very first exchange already
    // meets it.
    fault (c.fault);
    open();
    runUpdate();

    EXPECT_EQ (status(), c.status) << std::hex << "0x" << status();
    EXPECT_TRUE (threadEnded());
    // The thread has ended, but a request sent late would still reach the log within this pause.
    pumpUntil ([] { return false; }, 100); // anything late would show up now
    const auto reqs = requests();
    const long at = indexOf (reqs, c.target);
    ASSERT_GE (at, 0) << "the fault's request never came";
    if (c.after == After::Nothing)
    {
        // For After::Nothing the faulty request must be the last entry in the log.
        EXPECT_EQ ((long) reqs.size() - 1, at) << "requests went out after the fault";
        return;
    }
    expectRestOfBlockWithoutChecksum (reqs, at);
}

INSTANTIATE_TEST_SUITE_P (Engine, FaultTest, ::testing::ValuesIn (kFaults),
                          [] (const auto& info) {
                              // Parameter names may hold only letters, digits and underscores, so
                              // "mode:refuse=1" becomes "mode_refuse_1".
                              std::string name = info.param.fault;
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch)) ch = '_';
                              return name;
                          });

TEST_F (EngineTest, DeviceVersionOutOfBoundsOrMalformed)
{
    // The first case changes only the date and the second only the version, so each one alone must
    // give the error.
    const std::pair<std::uint32_t, const char*> cases[] = { { 0x21000101, "1.00" }, { 0x20250101, "1.0a" } };
    for (auto [date, version] : cases)
    {
        sim::Simulator other;
        other.setDateAndVersion (date, version);
        // A separate controller per case; it is unplugged at the end of the loop, so the next case
        // starts with none.
        const int id = bus.plugController (other, { 2, "3" });
        open();
        runUpdate();
        EXPECT_EQ (status(), ERR_DEVICE_VERSION) << version;
        EXPECT_EQ (probe->image (1).m_state, 1) << "images keep their states";
        // The main component goes before its controller is unplugged, so the removal is not seen
        // by a running component.
        mc.reset();
        bus.unplug (id);
    }
}

TEST_F (EngineTest, RemovalWhileWaitingForTheUser)
{
    plug();
    open();
    start();
    ASSERT_EQ (status(), UPD_READY);
    // Taken once the thread is waiting, so any request the late confirmation sends would raise the
    // count.
    const auto sent = requests().size();
    bus.unplug (deviceId);
    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 10000));
    EXPECT_EQ (status(), ERR_DEVICE_REMOVED);
    probe->pressMainButton(); // the user's confirmation comes too late
    EXPECT_EQ (status(), ERR_DEVICE_REMOVED);
    EXPECT_EQ (requests().size(), sent);
}

TEST_F (EngineTest, SilentDeviceTimesOut)
{
    plug();
    fault ("data#20:silent");
    open();
    runUpdate();
    EXPECT_EQ (status(), ERR_NO_RESPONSE);
    const auto reqs = requests();
    // The silent piece must be the last request, so nothing is sent while the timeout runs.
    EXPECT_EQ (indexOf (reqs, { 0x03, false, 20 }), (long) reqs.size() - 1);
}

TEST_F (EngineTest, ReportsBelowF0NeverReachTheEngine)
{
    plug (kValidFileDate);
    fault ("any#0:unsolicited=0x01"); // a stray report before every answer
    open();
    runUpdate();
    EXPECT_EQ (status(), UPD_COMPLETE);
    // The image region in flash must equal the file's bytes, so the stray reports did not alter
    // the data written.
    EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
}

// A controller may answer anything: every status byte in reply to the first
// request ends the check with its result and the thread ends.
TEST_F (EngineTest, EveryStatusByteToTheModeQueryEndsCleanly)
{
    plug();
    // The simulator's mode-query counter keeps running across iterations, one query each, so the
    // fault aimed at query value+1 hits this iteration's query; the count of 256 checked at the
    // end confirms it.
    for (int value = 0; value < 256; ++value)
    {
        SCOPED_TRACE (value);
        bus.withSimulator (deviceId, [value] (sim::Simulator& s) {
            s.faults().clear();
            s.faults().add ({ sim::RequestKind::ModeQuery, value + 1, sim::FaultAction::Status, value });
        });
        open();
        start();
        const int expected = value == 0x80 ? UPD_READY : ERR_UNEXPECTED; // 0x81 comes with reason 0
        EXPECT_EQ (status(), expected);
        // Stops the waiting thread before the component is destroyed.
        mc->QuitSequence();
        ASSERT_TRUE (threadEnded());
        // The probe holds a reference to the component, so it is reset first.
        probe.reset();
        mc.reset();
    }
    EXPECT_EQ (counters().byKind[(size_t) sim::RequestKind::ModeQuery], 256);
}
