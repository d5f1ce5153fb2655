#pragma once

#include "support/PlannedFault.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <deque>
#include <string>
#include <vector>

// A bench of simulated controllers on one virtual bus, each plugged at bus 1
// and a port of its own, as the command suites (Linux and Windows) use it.
struct ControllerBench
{
    std::deque<sim::Simulator> sims; // outlive the bus that serves them
    sim::VirtualBus bus;

    // A controller at port `port` with this firmware, its faults in text
    // form, and busy answers before each block's status; its bus id.
    int plug (const std::string& port, std::uint32_t date = 0x20250101, const std::string& version = "1.00",
              const std::vector<std::string>& faults = {}, int busyPolls = 0)
    {
        auto& s = sims.emplace_back();
        s.setDateAndVersion (date, version);
        s.setBusyPolls (busyPolls);
        for (const auto& plan : faults)
        {
            sim::Fault f;
            EXPECT_TRUE (parsedFault (plan, f));
            s.faults().add (f);
        }
        sim::UsbPlace place;
        place.devpath = port;
        return bus.plugController (s, place);
    }

    sim::Counters counters (int id)
    {
        sim::Counters out;
        bus.withSimulator (id, [&out] (sim::Simulator& s) { out = s.counters(); });
        return out;
    }

    int count (int id, sim::RequestKind kind) { return counters (id).byKind[(std::size_t) kind]; }
};
