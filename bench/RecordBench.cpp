// What recording costs an update: a full update (all three images) through
// the real device link against the simulated controller, alternated in one
// run: with no recording layer at all, as the programs run without --record
// (the layer keeping the failure report's memory, always on), and with
// --record writing its file; and the same update against a replay of that
// recording (fast timing). Run under umockdev-wrapper.
//   record_ratio: the update with --record over the one without (median of
//                 each); 1.0 means --record costs nothing
//   report_ratio: the update without --record (the failure report's memory)
//                 over the one with no recording layer at all
//   replay_ratio: the replayed update's time over the one with no layer
#include "support/MainComponentProbe.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "engine/HeadlessRuntime.h"
#include "engine/MessagePump.h"
#include "hid/HidTrace.h"
#include "sim/Replay.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kRounds = 7;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// One whole update of the controller at `location`, from the confirmation
// to the thread's end; negative when it did not complete.
double timedUpdate (const juce::File& folder, const std::string& location)
{
    MainComponent mc (location);
    MainComponentProbe probe (mc);
    probe.setUpdFileDirectory (folder);
    probe.pressMainButton();
    pumpUntil ([&] { return probe.status().load() != UPD_IDLE; }, 30000);
    const double t0 = nowMs();
    probe.pressMainButton();
    pumpUntil ([&] { return ! mc.isThreadRunning(); }, 300000);
    const double ms = nowMs() - t0;
    return probe.status().load() == UPD_COMPLETE ? ms : -1.0;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

// The controller as it was before the update, back from its restart.
void resetDevice (sim::VirtualBus& bus, int id, int plugs)
{
    bus.waitForPlugCount (id, plugs, 10000);
    bus.withSimulator (id, [] (sim::Simulator& s) { s.setDateAndVersion (0x20250101, "1.00"); });
}

// tracePath "": the layer for the failure report only, as without --record.
bool recordedUpdate (const juce::File& folder, const std::string& tracePath, double& ms)
{
    std::string error;
    if (! hidtrace::start ({ "record_bench", "1", tracePath, "" }, error))
        return std::printf ("cannot record: %s\n", error.c_str()), false;
    ms = timedUpdate (folder, "1-2");
    hidtrace::stop();
    return true;
}
} // namespace

int main()
{
    HeadlessRuntime juceRuntime;
    TempDir folder;
    const auto image = validUpdBytes (5);
    folder.file ("qdxvemo4__v101.bin").replaceWithData (image.data(), image.size());
    const std::string tracePath = folder.file ("update.trace.gz").getFullPathName().toStdString();

    sim::VirtualBus bus;
    sim::Simulator device, follower;
    device.setDateAndVersion (0x20250101, "1.00");
    const int id = bus.plugController (device);
    sim::Replay replay;
    const int replayId = bus.plugController (follower, { 1, "3" });

    std::vector<double> plain, reported, recorded, replayed;
    int plugs = 1, replayPlugs = 1;
    for (int round = 0; round < kRounds; ++round)
    {
        plain.push_back (timedUpdate (folder.dir(), "1-2"));
        resetDevice (bus, id, ++plugs);
        double ms = -1;
        if (! recordedUpdate (folder.dir(), "", ms))
            return 1;
        reported.push_back (ms);
        resetDevice (bus, id, ++plugs);
        if (! recordedUpdate (folder.dir(), tracePath, ms))
            return 1;
        recorded.push_back (ms);
        resetDevice (bus, id, ++plugs);

        trace::Trace t;
        trace::Problem problem;
        std::string error;
        if (! trace::readFile (tracePath, t, problem) || ! replay.load (t, sim::ReplayTiming::Fast, error))
            return std::printf ("cannot replay: %s%s\n", problem.text().c_str(), error.c_str()), 1;
        bus.withSimulator (replayId, [&] (sim::Simulator& s) { s.followReplay (&replay); });
        replayed.push_back (timedUpdate (folder.dir(), "1-3"));
        bus.waitForPlugCount (replayId, ++replayPlugs, 10000);
        std::printf ("round %d: no layer %.1f ms, without --record %.1f ms, with --record %.1f ms, replayed %.1f ms (%s)\n",
                     round + 1, plain.back(), reported.back(), recorded.back(), replayed.back(), replay.summary().c_str());
    }
    const double p = median (plain), f = median (reported), r = median (recorded), q = median (replayed);
    bool measured = true;
    for (const auto* times : { &plain, &reported, &recorded, &replayed })
        measured = measured && *std::min_element (times->begin(), times->end()) > 0;
    if (! measured)
        return std::printf ("record_ratio not measured: an update did not complete\n"), 1;
    std::printf ("trace of one update: %lld bytes\n", (long long) juce::File (tracePath).getSize());
    std::printf ("record_ratio=%.3f report_ratio=%.3f replay_ratio=%.3f plain_ms=%.1f without_record_ms=%.1f "
                 "recorded_ms=%.1f replayed_ms=%.1f\n",
                 r / f, f / p, q / p, p, f, r, q);
    return 0;
}
