#pragma once

#include "engine/MessagePump.h"
#include "hid/HidCtrl.h"
#include "hid/MakerIds.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"
#include "support/PlannedFault.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>


// The owner of a HidCtrl, as the main component is: it records every event
// together with the HidCtrl state it found when the event reached it.
struct EventLog : HidHandler
{
    struct State
    {
        int connected = -1;
        int version = -1;
        size_t length = 99;
        bool dataZero = false;
    };

    explicit EventLog (HidCtrl& c) : ctrl (c) {}

    void removalCallBack() override
    {
        events.push_back ("removal");
        atRemoval = state();
    }
    void matchingCallBack() override
    {
        events.push_back ("matching");
        atMatching = state();
    }
    void inputCallBack (int) override
    {
        events.push_back ("input");
        inputs.emplace_back (ctrl.m_inputData, ctrl.m_inputData + std::min<size_t> (ctrl.m_inputLength, 64));
        wholeInput.assign (ctrl.m_inputData, ctrl.m_inputData + 64);
    }

    int count (const std::string& event) const { return int (std::count (events.begin(), events.end(), event)); }

    State state() const
    {
        const bool zero = std::all_of (ctrl.m_inputData, ctrl.m_inputData + 64, [] (auto b) { return b == 0; });
        return { ctrl.m_connected.load(), ctrl.m_version, ctrl.m_inputLength, zero };
    }

    HidCtrl& ctrl;
    std::vector<std::string> events;
    std::vector<Bytes> inputs; // m_inputData up to m_inputLength, per report
    Bytes wholeInput;          // all 64 bytes of m_inputData at the last report
    State atRemoval, atMatching;
};

// Controllers and other HID devices on the virtual bus, and a HidCtrl with
// its owner. The simulators outlive the bus, the bus outlives the link.
class HidLinkTest : public ::testing::Test
{
protected:
    sim::Simulator device, other;
    sim::VirtualBus bus;
    HidCtrl ctrl;
    EventLog log { ctrl };

    static sim::UsbPlace at (int busnum, const std::string& devpath, int bcdDevice = 0x0100,
                             int vendorId = kMakerVendorId, int productId = kQdxVemo4ProductId)
    {
        sim::UsbPlace p;
        p.busnum = busnum;
        p.devpath = devpath;
        p.bcdDevice = bcdDevice;
        p.vendorId = vendorId;
        p.productId = productId;
        return p;
    }

    bool waitFor (const std::string& event, int n = 1, int timeoutMs = 5000)
    {
        return pumpUntil ([&] { return log.count (event) >= n; }, timeoutMs);
    }

    static Bytes request (std::uint8_t cmd, std::uint8_t sub) { return frame ({ cmd, sub }); }

    bool send (Bytes r) { return ctrl.sendData (r.data(), r.size()); }

    std::vector<Bytes> requestsOf (int id)
    {
        std::vector<Bytes> result;
        bus.withSimulator (id, [&] (sim::Simulator& s) { result = s.requests(); });
        return result;
    }

    void fault (sim::Simulator& s, const std::string& plan)
    {
        sim::Fault f;
        ASSERT_TRUE (parsedFault (plan, f));
        s.faults().add (f);
    }

    // Where the testbed keeps a faked file (a sysfs attribute, a /dev node).
    std::string faked (const std::string& path) const { return bus.rootDir() + path; }

    void writeFaked (const std::string& path, const std::string& text) const
    {
        FILE* f = std::fopen (faked (path).c_str(), "w");
        ASSERT_NE (f, nullptr) << path;
        std::fputs (text.c_str(), f);
        std::fclose (f);
    }
};
