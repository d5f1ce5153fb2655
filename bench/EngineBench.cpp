// A full update (all three images, 0x120000 bytes, one busy poll per block)
// against the simulated controller through the real device link, set against
// what the transport and the sequence's own pauses cost by themselves.
// Run under umockdev-wrapper.
#include "support/MainComponentProbe.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "engine/HeadlessRuntime.h"
#include "engine/MessagePump.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cstdio>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// One report out and its answer back on the raw node, no engine, no JUCE.
double bareRoundTripUs (const std::string& node, int rounds)
{
    const int fd = ::open (node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    unsigned char out[65] = { 0, 0xF0, 0x00 }, in[64];
    const double t0 = nowMs();
    for (int i = 0; i < rounds; ++i)
    {
        if (::write (fd, out, sizeof out) != (ssize_t) sizeof out)
            return ::close (fd), -1;
        size_t got = 0;
        while (got < sizeof in)
        {
            pollfd p { fd, POLLIN, 0 };
            ::poll (&p, 1, 1000);
            const auto n = ::read (fd, in + got, sizeof in - got);
            if (n > 0)
                got += (size_t) n;
        }
    }
    const double us = (nowMs() - t0) * 1000.0 / rounds;
    ::close (fd);
    return us;
}

struct UpdateRun
{
    double wallMs = 0;
    int exchanges = 0, polls = 0, blocks = 0;
    bool complete = false;
};

// From the confirmation to the update's end: its time and what the
// controller counted meanwhile.
UpdateRun measureUpdate (MainComponent& mc, MainComponentProbe& probe, sim::VirtualBus& bus, int id)
{
    sim::Counters before;
    bus.withSimulator (id, [&] (sim::Simulator& s) { before = s.counters(); });
    const double t0 = nowMs();
    probe.pressMainButton();
    pumpUntil ([&] { return ! mc.isThreadRunning(); }, 120000);
    UpdateRun run;
    run.wallMs = nowMs() - t0;
    run.complete = probe.status().load() == UPD_COMPLETE;
    bus.withSimulator (id, [&] (sim::Simulator& s) {
        run.exchanges = s.counters().exchanges - before.exchanges;
        run.polls = s.counters().polls - before.polls;
        run.blocks = s.counters().blocksWritten - before.blocksWritten;
    });
    return run;
}

UpdateRun timedUpdate (sim::VirtualBus& bus, int id)
{
    TempDir folder;
    const auto image = validUpdBytes (5);
    folder.file ("qdxvemo4__v101.bin").replaceWithData (image.data(), image.size());

    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.setUpdFileDirectory (folder.dir());
    probe.pressMainButton();
    pumpUntil ([&] { return probe.status().load() != UPD_IDLE; }, 30000);
    return measureUpdate (mc, probe, bus, id);
}

// The update's figures set against what the pauses and the transport alone
// would take.
void printFigures (const UpdateRun& run, double bareUs)
{
    // The sequence's own pauses: 1 ms for the update start, for each block's
    // start, data and checksum cycles and for the final cycle; 100 ms per poll.
    const double pausesMs = 1.0 * (1 + 3 * run.blocks + 1) + 100.0 * run.polls;
    const double floorMs = pausesMs + run.exchanges * bareUs / 1000.0;
    const double engineUs = (run.wallMs - floorMs) * 1000.0 / run.exchanges;

    std::printf ("update complete: %s\n", run.complete ? "yes" : "NO");
    std::printf ("wall time:            %9.1f ms\n", run.wallMs);
    std::printf ("own pauses:           %9.1f ms (%d blocks, %d polls)\n", pausesMs, run.blocks, run.polls);
    std::printf ("exchanges:            %9d\n", run.exchanges);
    std::printf ("bare round trip:      %9.1f us\n", bareUs);
    std::printf ("pauses + transport:   %9.1f ms\n", floorMs);
    std::printf ("engine per exchange:  %9.1f us\n", engineUs);
    if (! run.complete)
        std::printf ("update_ratio not measured: the update did not complete\n");
    else
        std::printf ("update_ratio=%.3f exchange_us=%.1f bare_us=%.1f\n", run.wallMs / floorMs, engineUs, bareUs);
}
}

int main()
{
    HeadlessRuntime juceRuntime;
    sim::VirtualBus bus;
    sim::Simulator device, echo;
    device.setDateAndVersion (0x20250101, "1.00");
    device.setBusyPolls (1);
    const int id = bus.plugController (device);
    const int echoId = bus.plugController (echo, { 1, "5" });

    const auto run = timedUpdate (bus, id);
    const double bareUs = bareRoundTripUs (bus.nodePath (echoId), 2000);
    printFigures (run, bareUs);
    return run.complete ? 0 : 1;
}
