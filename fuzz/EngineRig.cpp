#include "fuzz/EngineRig.h"

#include "support/MainComponentProbe.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"

namespace
{
constexpr std::uint32_t kOlderDate = 0x20250101;
constexpr std::uint32_t kDateOutOfRange = 0x21000101;
// Longest honest run: a few hundred ms of exchanges, busy polls of 100 ms and
// small delays. Longer means the engine hangs.
constexpr int kRunLimitMs = 20000;
}

bool isFinalEngineStatus (int status)
{
    switch (status)
    {
        case UPD_COMPLETE:
        case ERR_DEVICE_VERSION:
        case ERR_REFUSED_1:
        case ERR_FILE_OPEN:
        case ERR_REFUSED_2:
        case ERR_REFUSED_3:
        case ERR_REFUSED_4:
        case ERR_NO_RESPONSE:
        case ERR_DEVICE_REMOVED:
        case ERR_UNEXPECTED: return true;
        default: return false;
    }
}

EngineRig::EngineRig()
{
    const auto file = validUpdBytes (5);
    m_folder.file ("qdxvemo4__v101.bin").replaceWithData (file.data(), file.size());
    m_id = m_bus.plugController (m_device);
    m_bus.unplug (m_id);
}

void EngineRig::plugWith (const fuzzplan::EnginePlan& plan)
{
    // A fresh device, so that nothing of the last run (its block, its fault
    // counts) leaks into this one; the bus is not serving while it changes.
    m_bus.withSimulator (m_id, [&plan] (sim::Simulator& s) {
        s = sim::Simulator();
        const auto& d = plan.device;
        s.setDateAndVersion (d.dateOutOfRange ? kDateOutOfRange : d.sameDate ? kValidFileDate : kOlderDate, d.version);
        s.setBusyPolls (d.busyPolls);
        for (const auto& f : plan.faults)
            s.faults().add (f);
    });
    m_bus.plugAgain (m_id);
}

int EngineRig::requestCount()
{
    int n = 0;
    m_bus.withSimulator (m_id, [&n] (sim::Simulator& s) { n = s.counters().exchanges; });
    return n;
}

EngineRig::Outcome EngineRig::run (const fuzzplan::EnginePlan& plan)
{
    plugWith (plan);
    m_mc = std::make_unique<MainComponent>();
    MainComponentProbe probe (*m_mc);
    probe.setUpdFileDirectory (m_folder.dir());
    const auto ended = [this] { return ! m_mc->isThreadRunning(); };

    // File check, then the thread's device checks. Wait for their outcome, not
    // for the first change: a wrong echo stores 0xE41 for a moment before the
    // check's own result replaces it.
    probe.pressMainButton();
    pumpUntil ([&] { return probe.status().load() == UPD_READY || ended(); }, kRunLimitMs);
    if (probe.status().load() == UPD_READY)
        probe.pressMainButton(); // the user confirms
    Outcome out;
    out.threadEnded = pumpUntil (ended, kRunLimitMs);
    out.status = probe.status().load();
    out.requests = requestCount();
    if (! out.threadEnded)
        return out;
    countLateRequests (out);
    tearDown();
    return out;
}

// Whether the controller hears from the component after its thread ended.
void EngineRig::countLateRequests (Outcome& out)
{
    const int atEnd = requestCount();
    pumpUntil ([] { return false; }, 5); // anything late shows up now
    out.requests = requestCount();
    out.quietAfterEnd = out.requests == atEnd;
}

void EngineRig::tearDown()
{
    m_mc.reset();
    if (m_bus.isPlugged (m_id))
        m_bus.unplug (m_id);
}
