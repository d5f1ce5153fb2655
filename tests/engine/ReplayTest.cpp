// Record once, replay for ever, in the test's own process: a run of the
// engine as the command drives it (checks, transfer, the restart and the
// questions after it) recorded at the platform seam against a simulated
// controller, then the same run against the recording played back. The
// replay must see the same requests byte for byte and lead to the same end;
// the simulator that follows it takes each request into its flash, which
// must then hold what the recorded controller's did. Also every trace
// shipped in tests/traces/, and a run that differs from its recording.
#include "engine/MessagePump.h"
#include "engine/UpdateHost.h"
#include "hid/HidTrace.h"
#include "sim/Replay.h"
#include "support/InProcessPlatform.h"
#include "support/PlannedFault.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr std::uint32_t kOlderDate = 0x20250101;
constexpr std::uint64_t kTraceFileSeed = 7; // the update file of the shipped traces

struct RunEnd
{
    int status = 0;       // the error ID, or 0
    bool verified = false; // came back from its restart with the file's version and date
};

// What the command does with one controller (tools/update/Session.cpp), on
// the in-process bus: the update, then after the restart the engine's
// questions again. unplugAt > 0: the test pulls the controller out once it
// has had that many requests.
RunEnd runAsTheCommand (InProcessBus& bus, int id, const juce::File& file, int unplugAt = 0)
{
    auto host = std::make_unique<UpdateHost> ("1-2");
    host->useUpdFile (file);
    host->pressMainButton();
    pumpUntil ([&] { return host->status() != UPD_IDLE; }, 30000);
    if (host->status() == UPD_READY)
        host->pressMainButton();
    int sent = 0;
    const auto count = [&] { bus.withSimulator (id, [&] (sim::Simulator& s) { sent = (int) s.requests().size(); }); return sent; };
    if (unplugAt > 0 && pumpUntil ([&] { return count() >= unplugAt || ! host->running(); }, 60000) && host->running())
        bus.unplug (id);
    pumpUntil ([&] { return ! host->running(); }, 60000);
    RunEnd end { isErrorStatus (host->status()) ? host->status() : 0, false };
    if (host->status() != UPD_COMPLETE)
        return end;
    pumpUntil ([&] { return host->departures() > 0; }, 10000);
    host.reset();
    host = std::make_unique<UpdateHost> ("1-2");
    if (! pumpUntil ([&] { return host->connected(); }, 10000))
        return end;
    host->queryDevice();
    pumpUntil ([&] { return ! host->running(); }, 30000);
    end.verified = host->status() == UPD_IDLE && host->device().version == "1.23" && host->device().date == kValidFileDate;
    return end;
}

struct Recorded
{
    std::vector<Bytes> requests;
    Bytes flash;
    RunEnd end;
};

struct ReplayCase
{
    const char* name;
    std::uint32_t deviceDate;
    const char* fault; // "" for none
    int unplugAt;
    int restartMs;
    sim::ReplayTiming timing;
    int status;
    bool verified;
};

void PrintTo (const ReplayCase& c, std::ostream* os) { *os << c.name; }

const ReplayCase kCases[] = {
    { "FullUpdate", kOlderDate, "", 0, 0, sim::ReplayTiming::Fast, 0, true },
    { "SameDate", kValidFileDate, "", 0, 0, sim::ReplayTiming::Fast, 0, true },
    { "UnpluggedMidTransfer", kOlderDate, "", 500, 0, sim::ReplayTiming::Fast, ERR_DEVICE_REMOVED, false },
    { "RefusedModeQuery", kOlderDate, "mode:refuse=1", 0, 0, sim::ReplayTiming::Fast, ERR_REFUSED_1, false },
    // With the recorded timing the replay stays away as long as the recording did.
    { "RestartTookThreeSeconds", kValidFileDate, "", 0, 3000, sim::ReplayTiming::Recorded, 0, true },
};

class ReplayTest : public ::testing::Test
{
protected:
    TempDir folder;
    Bytes file = validUpdBytes (5);
    juce::File updFile = folder.file ("qdxvemo4__v123.bin");
    std::string tracePath = folder.file ("run.trace.gz").getFullPathName().toStdString();

    void SetUp() override { ASSERT_TRUE (updFile.replaceWithData (file.data(), file.size())); }

    static void prepare (sim::Simulator& s, const ReplayCase& c)
    {
        s.setDateAndVersion (c.deviceDate, "1.00");
        sim::Fault fault;
        if (*c.fault != '\0' && parsedFault (c.fault, fault))
            s.faults().add (fault);
    }

    Recorded record (const ReplayCase& c)
    {
        sim::Simulator device;
        prepare (device, c);
        Recorded r;
        InProcessBus bus;
        bus.setRestartDelay (c.restartMs);
        std::string error;
        EXPECT_TRUE (hidtrace::start ({ "replay-test", "1", tracePath, "recorded from the simulator" }, error)) << error;
        const int id = bus.plugController (device);
        r.end = runAsTheCommand (bus, id, updFile, c.unplugAt);
        hidtrace::stop();
        bus.withSimulator (id, [&] (sim::Simulator& s) { r.requests = s.requests(), r.flash = s.flash(); });
        return r;
    }

    static trace::Trace read (const std::string& path)
    {
        trace::Trace t;
        trace::Problem problem;
        EXPECT_TRUE (trace::readFile (path, t, problem)) << path << ": " << problem.text();
        return t;
    }
};

class ReplayCaseTest : public ReplayTest, public ::testing::WithParamInterface<ReplayCase>
{
};

TEST_P (ReplayCaseTest, ReplayGetsTheSameRequestsAndEndsAlike)
{
    const ReplayCase& c = GetParam();
    const Recorded recorded = record (c);
    EXPECT_EQ (recorded.end.status, c.status) << std::hex << recorded.end.status;
    EXPECT_EQ (recorded.end.verified, c.verified);

    sim::Replay replay;
    std::string error;
    ASSERT_TRUE (replay.load (read (tracePath), c.timing, error)) << error;
    sim::Simulator follower; // the same flash to begin with, no fault: the answers are the recording's
    follower.setDateAndVersion (c.deviceDate, "1.00");
    follower.followReplay (&replay);
    InProcessBus bus;
    const int id = bus.plugController (follower, { replay.place().location, replay.place().bcdDevice, replay.place().productId });
    const auto began = std::chrono::steady_clock::now();
    const RunEnd end = runAsTheCommand (bus, id, updFile);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();

    EXPECT_EQ (end.status, recorded.end.status) << std::hex << end.status;
    EXPECT_EQ (end.verified, recorded.end.verified);
    bus.withSimulator (id, [&] (sim::Simulator& s) {
        EXPECT_EQ (replay.verdict(), sim::Replay::Verdict::Matched) << replay.summary();
        ASSERT_EQ (s.requests().size(), recorded.requests.size());
        for (std::size_t i = 0; i < recorded.requests.size(); ++i)
            ASSERT_EQ (s.requests()[i], recorded.requests[i]) << "request " << i;
        EXPECT_TRUE (s.flash() == recorded.flash) << "the replayed run wrote other bytes";
    });
    if (c.restartMs > 0)
    {
        EXPECT_GE (tookMs, c.restartMs) << "the recorded restart's time was kept";
    }
}

INSTANTIATE_TEST_SUITE_P (Replay, ReplayCaseTest, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// An update file with one byte changed in image 1: the replay of the
// shipped whole update answers up to the block's piece that holds it, then
// stops, and names where.
TEST_F (ReplayTest, ChangedByteStopsTheReplayAtItsPiece)
{
    constexpr std::uint32_t kChanged = 0x0D1234;
    Bytes changed = validUpdBytes (kTraceFileSeed);
    changed[kChanged] ^= 0xFF;
    const juce::File otherFile = folder.file ("other").getChildFile ("qdxvemo4__v123.bin");
    ASSERT_TRUE (otherFile.getParentDirectory().createDirectory());
    // Its CRC no longer holds: sealed again, as a maker's changed file is.
    const unsigned crc = MainComponent::CalcCRC (changed.data(), (long) changed.size() - 2);
    changed[changed.size() - 2] = std::uint8_t (crc), changed[changed.size() - 1] = std::uint8_t (crc >> 8);
    ASSERT_TRUE (otherFile.replaceWithData (changed.data(), changed.size()));
    tracePath = std::string (QDX_TRACES_DIR) + "/full-update.trace.gz";
    const ReplayCase whole = kCases[0];

    sim::Replay replay;
    std::string error;
    ASSERT_TRUE (replay.load (read (tracePath), sim::ReplayTiming::Fast, error)) << error;
    sim::Simulator follower;
    follower.setDateAndVersion (whole.deviceDate, "1.00");
    follower.followReplay (&replay);
    InProcessBus bus;
    const int id = bus.plugController (follower);
    auto host = std::make_unique<UpdateHost> ("1-2");
    host->useUpdFile (otherFile);
    host->pressMainButton();
    ASSERT_TRUE (pumpUntil ([&] { return host->status() == UPD_READY; }, 30000));
    host->pressMainButton();
    const auto diverged = [&] {
        bool yes = false;
        bus.withSimulator (id, [&] (sim::Simulator&) { yes = replay.verdict() == sim::Replay::Verdict::Diverged; });
        return yes;
    };
    ASSERT_TRUE (pumpUntil (diverged, 60000));
    host->stop(); // it would wait out its answer time
    host.reset();
    std::string summary;
    bus.withSimulator (id, [&] (sim::Simulator&) { summary = replay.summary(); });
    EXPECT_NE (summary.find ("data offset 0x0D1234"), std::string::npos) << summary;
    EXPECT_NE (summary.find ("block at 0x0D0000"), std::string::npos) << summary;
    EXPECT_EQ (summary.rfind ("diverged at the event of line ", 0), 0u) << summary;
}

// The traces recorded once from the simulator and kept in the source tree
// (tests/traces/), each against the update file they were recorded with.
TEST_F (ReplayTest, ShippedTracesReplay)
{
    const Bytes traceFile = validUpdBytes (kTraceFileSeed);
    const juce::File shippedFile = folder.file ("shipped").getChildFile ("qdxvemo4__v123.bin");
    ASSERT_TRUE (shippedFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (shippedFile.replaceWithData (traceFile.data(), traceFile.size()));
    const auto traces = juce::File (QDX_TRACES_DIR).findChildFiles (juce::File::findFiles, false, "*.trace.gz");
    ASSERT_GE (traces.size(), 5);
    for (const auto& path : traces)
    {
        SCOPED_TRACE (path.getFileName().toStdString());
        const trace::Trace t = read (path.getFullPathName().toStdString());
        ASSERT_EQ (t.field ("file"), "qdxvemo4__v123.bin");
        char crc[8];
        std::snprintf (crc, sizeof crc, "0x%04X", unsigned (traceFile[traceFile.size() - 2] | traceFile[traceFile.size() - 1] << 8));
        ASSERT_EQ (t.field ("file-crc"), crc) << "recorded with another update file";
        const auto last = std::find_if (t.events.rbegin(), t.events.rend(), [] (const trace::Event& e) { return e.kind == trace::EventKind::Outcome; });
        ASSERT_NE (last, t.events.rend()) << "no outcome recorded";
        const trace::Event& outcome = *last;

        sim::Replay replay;
        std::string error;
        ASSERT_TRUE (replay.load (t, sim::ReplayTiming::Fast, error)) << error;
        sim::Simulator follower;
        follower.followReplay (&replay);
        InProcessBus bus;
        const int id = bus.plugController (follower, { replay.place().location, replay.place().bcdDevice, replay.place().productId });
        const RunEnd end = runAsTheCommand (bus, id, shippedFile);
        EXPECT_EQ (end.status, outcome.status) << std::hex << end.status;
        EXPECT_EQ (end.verified, outcome.text == "verified");
        bus.withSimulator (id, [&] (sim::Simulator&) { EXPECT_EQ (replay.verdict(), sim::Replay::Verdict::Matched) << replay.summary(); });
    }
}
} // namespace
