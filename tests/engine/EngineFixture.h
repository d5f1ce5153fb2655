#pragma once

#include "support/MainComponentProbe.h"
#include "support/PlannedFault.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "hid/HidCtrl.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>
#include <memory>


// A controller on the virtual bus, an update file in a folder of its own and
// the main component that updates one from the other through the real device
// link. The update file is dated 2026-12-12, version 1.23.
class EngineTest : public ::testing::Test
{
protected:
    sim::Simulator device; // outlives the bus that serves it
    sim::VirtualBus bus;
    TempDir folder;
    Bytes file;
    int deviceId = -1;
    std::unique_ptr<MainComponent> mc;
    std::unique_ptr<MainComponentProbe> probe;

    void plug (std::uint32_t deviceDate = 0x20250101, const std::string& version = "1.00")
    {
        device.setDateAndVersion (deviceDate, version);
        deviceId = bus.plugController (device);
    }

    void fault (const std::string& plan)
    {
        sim::Fault f;
        ASSERT_TRUE (parsedFault (plan, f));
        device.faults().add (f);
    }

    void open()
    {
        file = validUpdBytes (5);
        const auto f = updateFile();
        f.replaceWithData (file.data(), file.size());
        mc = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->setUpdFileDirectory (folder.dir());
    }

    juce::File updateFile() const { return folder.file ("qdxvemo4__v101.bin"); }
    int status() const { return probe->status().load(); }
    bool threadEnded() const { return ! mc->isThreadRunning(); }

    // Main button at status 0: file check, then the thread's device checks.
    void start()
    {
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return status() != UPD_IDLE || threadEnded(); }, 30000));
    }

    // Main button at status 1, then the transfer runs to its end.
    void confirmAndFinish (int timeoutMs = 60000)
    {
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, timeoutMs)) << "status " << std::hex << status();
    }

    // Runs a whole update, ending wherever the device leads it.
    void runUpdate()
    {
        start();
        if (status() == UPD_READY)
            confirmAndFinish();
        else
            ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 30000));
    }

    std::vector<Bytes> requests()
    {
        std::vector<Bytes> out;
        bus.withSimulator (deviceId, [&out] (sim::Simulator& s) { out = s.requests(); });
        return out;
    }

    sim::Counters counters()
    {
        sim::Counters out;
        bus.withSimulator (deviceId, [&out] (sim::Simulator& s) { out = s.counters(); });
        return out;
    }

    Bytes flashRange (size_t from, size_t to)
    {
        Bytes out;
        bus.withSimulator (deviceId, [&] (sim::Simulator& s) { out.assign (s.flash().begin() + (long) from, s.flash().begin() + (long) to); });
        return out;
    }

    Bytes fileRange (size_t from, size_t to) const { return Bytes (file.begin() + (long) from, file.begin() + (long) to); }
};

inline std::uint32_t le32 (const Bytes& r, size_t at)
{
    return (std::uint32_t) r[at] | ((std::uint32_t) r[at + 1] << 8) | ((std::uint32_t) r[at + 2] << 16) | ((std::uint32_t) r[at + 3] << 24);
}

// Requests are recognised by their first two bytes, written out here rather
// than taken from the engine.
inline bool isKind (const Bytes& r, std::uint8_t sub, bool device = false)
{
    return r.size() >= 2 && r[1] == sub && ((r[0] == 0xF0) == device);
}

struct BlockStart
{
    std::uint8_t cmd;
    std::uint32_t address, length;
    bool operator== (const BlockStart& o) const { return cmd == o.cmd && address == o.address && length == o.length; }
};

inline std::vector<BlockStart> blockStarts (const std::vector<Bytes>& reqs)
{
    std::vector<BlockStart> out;
    for (const auto& r : reqs)
        if (isKind (r, 0x02))
            out.push_back ({ r[0], le32 (r, 2), le32 (r, 7) });
    return out;
}

inline std::ostream& operator<< (std::ostream& os, const BlockStart& b)
{
    return os << std::hex << "{" << (int) b.cmd << " " << b.address << " " << b.length << "}";
}
