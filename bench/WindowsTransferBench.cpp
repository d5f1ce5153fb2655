// A full update (all three images, 0x120000 bytes, one busy poll per block)
// through the window's engine and the Windows device link under Wine, set
// against what the sequence's own pauses and the bare report round trip
// through Wine's HID stack cost by themselves. The same figures as
// EngineBench, for the Windows transport.
//
// Run inside the simulator and Wine (bench/windows_transfer.sh does):
//   qdxvemo4-sim run --busy 1 --restart-delay 1000 --date 20250101 --version 1.00 --
//       tests/support/with-wine.sh wine windows_transfer_bench.exe
//
// The controller is the simulator's, so its counters are out of reach: the
// requests are counted where the device link hands them to the system
// (a counting setReport in the platform seam), and "requests sent in all"
// lets the script check that count against the simulator's summary.
#include "engine/Frames.h"
#include "engine/MessagePump.h"
#include "hid/HidCtrl.h"
#include "hid/HidPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kBareTrips = 2000;
constexpr DWORD kReportBytes = 1 + kHidReportSize; // report ID 0, then the report
constexpr DWORD kAnswerWaitMs = 5000;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The requests that went out: through the device link (the update thread's)
// and the bench's own bare ones, sent while no link is open.
struct RequestCount
{
    std::atomic<int> all { 0 }, blockStarts { 0 }, polls { 0 }, bare { 0 };
};
RequestCount gRequests;

// When each request went out through the link, and whether it carried data.
// Two data requests in a row are one exchange apart, engine included. Under
// Wine a trip's time varies with what else the machine runs; the medians of
// those gaps and of the bare trips are moved less by bursts of other work
// than the means are.
struct SendLog
{
    std::mutex lock;
    std::vector<std::pair<double, bool>> sent;
};
SendLog gSendLog;

double median (std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

double medianDataExchangeUs()
{
    std::lock_guard<std::mutex> hold (gSendLog.lock);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < gSendLog.sent.size(); ++i)
        if (gSendLog.sent[i - 1].second && gSendLog.sent[i].second)
            gaps.push_back ((gSendLog.sent[i].first - gSendLog.sent[i - 1].first) * 1000.0);
    return median (std::move (gaps));
}

HidResult countingSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    const HidResult result = hidSystemPlatform().setReport (device, data, length);
    if (result != kHidSuccess || length < 2)
        return result;
    {
        std::lock_guard<std::mutex> hold (gSendLog.lock);
        gSendLog.sent.emplace_back (nowMs(), data[1] == frames::SUB_DATA);
    }
    ++gRequests.all;
    if (data[1] == frames::SUB_BLOCK_START)
        ++gRequests.blockStarts;
    if (data[1] == frames::SUB_BLOCK_STATUS)
        ++gRequests.polls;
    return result;
}

// The system's backend with the counting send in its place.
const HidPlatform& countingPlatform()
{
    static const HidPlatform platform = [] {
        gSendLog.sent.reserve (1 << 15); // a whole update's requests, and more
        HidPlatform p = hidSystemPlatform();
        p.setReport = countingSetReport;
        return p;
    }();
    return platform;
}

// The controller's interface, opened straight through hid.dll's file
// handle: no engine, no JUCE.
struct Controller
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    explicit Controller (const std::string& path)
        : handle (CreateFileW (juce::String (path).toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                               nullptr))
    {
    }
    ~Controller()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
        if (event != nullptr)
            CloseHandle (event);
    }
    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;
};

// One overlapped transfer, waited for; false when it failed or took longer
// than a controller ever does. Every report that went out is counted.
bool transfer (Controller& c, bool write, BYTE* bytes)
{
    OVERLAPPED o {};
    o.hEvent = c.event;
    ResetEvent (o.hEvent);
    DWORD done = 0;
    const BOOL started = write ? WriteFile (c.handle, bytes, kReportBytes, nullptr, &o)
                               : ReadFile (c.handle, bytes, kReportBytes, nullptr, &o);
    if (! started && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject (o.hEvent, kAnswerWaitMs) != WAIT_OBJECT_0)
    {
        CancelIoEx (c.handle, &o);
        GetOverlappedResult (c.handle, &o, &done, TRUE);
        return false;
    }
    const bool whole = GetOverlappedResult (c.handle, &o, &done, FALSE) && done == kReportBytes;
    if (whole && write)
        ++gRequests.bare;
    return whole;
}

// The mode query out, its answer back.
bool modeTrip (Controller& c)
{
    BYTE out[kReportBytes] = { 0, frames::kDeviceCmd, frames::SUB_MODE }, in[kReportBytes] = {};
    return transfer (c, true, out) && transfer (c, false, in) && in[1] == frames::kDeviceCmd
           && in[2] == frames::ANS_ACCEPTED;
}

struct BareTrips
{
    double meanUs = -1, medianUs = -1; // -1: no controller, or a trip failed
};

// Mode queries on the controller at `path`, each timed.
BareTrips bareRoundTrips (const std::string& path, int trips)
{
    Controller c (path);
    bool ok = ! path.empty() && c.handle != INVALID_HANDLE_VALUE && c.event != nullptr;
    std::vector<double> us;
    us.reserve ((std::size_t) trips);
    const double t0 = nowMs();
    for (int i = 0; ok && i < trips; ++i)
    {
        const double start = nowMs();
        ok = modeTrip (c);
        us.push_back ((nowMs() - start) * 1000.0);
    }
    const double meanUs = (nowMs() - t0) * 1000.0 / trips;
    return ok ? BareTrips { meanUs, median (std::move (us)) } : BareTrips {};
}

// The interface paths of the controllers Windows lists now, found as the
// device link finds them.
std::vector<std::string> controllerPaths()
{
    const auto& platform = hidSystemPlatform();
    std::vector<std::string> paths;
    HidManagerRef manager = platform.createManager();
    for (const auto& device : platform.copyDevices (manager))
    {
        std::int32_t vendor = 0, product = 0;
        if (platform.getProperty (device.get(), HidProperty::VendorID, vendor) && vendor == kMakerVendorId
            && platform.getProperty (device.get(), HidProperty::ProductID, product) && product == kQdxVemo4ProductId)
            paths.push_back (platform.getNodePath (device.get()));
    }
    platform.releaseManager (manager);
    return paths;
}

// The path of a controller that answers, looked for again every 50 ms: the
// one that restarted may still be listed under its old interface for a
// moment. "" when none answered in time.
std::string answeringController (int waitMs)
{
    for (const double end = nowMs() + waitMs; nowMs() < end; Sleep (50))
        for (const auto& path : controllerPaths())
        {
            Controller c (path);
            if (c.handle != INVALID_HANDLE_VALUE && c.event != nullptr && modeTrip (c))
                return path;
        }
    return {};
}

struct UpdateRun
{
    double wallMs = 0;
    int exchanges = 0, polls = 0, blocks = 0;
    bool complete = false;
};

// Confirms the update and waits for the update thread to end: the wall time
// and the requests sent in between.
void confirmAndTime (MainComponent& mc, MainComponentProbe& probe, UpdateRun& run)
{
    const int requests = gRequests.all, blocks = gRequests.blockStarts, polls = gRequests.polls;
    const double t0 = nowMs();
    probe.pressMainButton();
    pumpUntil ([&] { return ! mc.isThreadRunning(); }, 600000);
    run.wallMs = nowMs() - t0;
    run.complete = probe.status().load() == UPD_COMPLETE;
    run.exchanges = gRequests.all - requests;
    run.blocks = gRequests.blockStarts - blocks;
    run.polls = gRequests.polls - polls;
}

// The update as EngineBench runs it, with an update file of its own. The
// device link lets the controller go as it returns.
UpdateRun timedUpdate()
{
    TempDir folder;
    const auto image = validUpdBytes (5);
    folder.file ("qdxvemo4__v101.bin").replaceWithData (image.data(), image.size());

    UpdateRun run;
    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.setUpdFileDirectory (folder.dir());
    if (! pumpUntil ([&] { return probe.hidCtrl().m_connected.load() != 0; }, 30000))
        return std::fprintf (stderr, "no controller found\n"), run;
    probe.pressMainButton();
    pumpUntil ([&] { return probe.status().load() != UPD_IDLE; }, 30000);
    if (probe.status().load() != UPD_READY)
        return std::fprintf (stderr, "the device check ended with status %d\n", probe.status().load()), run;
    confirmAndTime (mc, probe, run);
    return run;
}

// The bare trips before the update tell whether the machine was as busy
// then as after it, when the floor's trips were timed.
void print (const UpdateRun& run, const BareTrips& bare, const BareTrips& before)
{
    // The sequence's own pauses: 1 ms for the update start, for each block's
    // start, data and checksum cycles and for the final cycle; 100 ms per poll.
    const double pausesMs = 1.0 * (1 + 3 * run.blocks + 1) + 100.0 * run.polls;
    const double floorMs = pausesMs + run.exchanges * bare.meanUs / 1000.0;
    const double engineUs = (run.wallMs - floorMs) * 1000.0 / run.exchanges;
    const double exchangeMedianUs = medianDataExchangeUs();

    std::printf ("update complete: %s\n", run.complete ? "yes" : "NO");
    std::printf ("wall time:            %9.1f ms\n", run.wallMs);
    std::printf ("own pauses:           %9.1f ms (%d blocks, %d polls)\n", pausesMs, run.blocks, run.polls);
    std::printf ("exchanges:            %9d\n", run.exchanges);
    std::printf ("bare round trip:      %9.1f us (before the update: %.1f us)\n", bare.meanUs, before.meanUs);
    std::printf ("pauses + transport:   %9.1f ms\n", floorMs);
    std::printf ("engine per exchange:  %9.1f us\n", engineUs);
    std::printf ("median data exchange: %9.1f us, median bare trip %.1f us (before the update: %.1f us)\n",
                 exchangeMedianUs, bare.medianUs, before.medianUs);
    std::printf ("requests sent in all: %9d\n", gRequests.all + gRequests.bare);
    std::printf ("update_ratio=%.3f exchange_us=%.1f bare_us=%.1f median_ratio=%.3f\n", run.wallMs / floorMs, engineUs,
                 bare.meanUs, exchangeMedianUs / bare.medianUs);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Wine's HID bus lists the controller a moment after Wine has started.
    const auto before = bareRoundTrips (answeringController (30000), kBareTrips / 2);
    hidReplacePlatform (&countingPlatform());
    const auto run = timedUpdate();
    hidReplacePlatform (nullptr);
    if (! run.complete)
        return std::fprintf (stderr, "the update did not complete\n"), 1;

    // The controller restarts at the end of the update.
    const auto bare = bareRoundTrips (answeringController (30000), kBareTrips);
    if (bare.meanUs < 0 || before.meanUs < 0)
        return std::fprintf (stderr, "no bare round trip %s the update\n", bare.meanUs < 0 ? "after" : "before"), 1;
    print (run, bare, before);
    std::fflush (stdout);
    return 0;
}
