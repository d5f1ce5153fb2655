// The recording layer over the platform seam, with the real device link and
// engine against a controller in the test's own process: what a --record
// file holds after a whole update, and the failure report of runs that end
// on an error ID.
#include "hid/HidTrace.h"
#include "support/InProcessPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/PlannedFault.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "hid/HidCtrl.h"
#include "hid/HidUtil.h"
#include "hid/MakerIds.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace
{
using trace::EventKind;

// The state folder's variable pointed at a folder of the test's, for as long as it lives.
class StateFolderAt
{
public:
    // Points the state folder variable at the given folder until destruction, when set ("")
    // removes it again.
    explicit StateFolderAt (const juce::File& folder) { set (folder.getFullPathName().toStdString()); }
    ~StateFolderAt() { set (""); }

    // The reports subfolder under a state folder, named differently on Windows. Tests compare a
    // written report's parent folder with it.
    static std::string reportsIn (const juce::File& folder)
    {
#ifdef _WIN32
        return folder.getChildFile ("QDX-Vemo4").getFullPathName().toStdString();
#else
        return folder.getChildFile ("qdxvemo4").getFullPathName().toStdString();
#endif
    }

private:
    // An empty value removes the variable rather than setting it empty. On Windows, passing
    // nullptr to SetEnvironmentVariableA deletes it.
    static void set (const std::string& value)
    {
#ifdef _WIN32
        SetEnvironmentVariableA ("LOCALAPPDATA", value.empty() ? nullptr : value.c_str());
#else
        if (value.empty())
            unsetenv ("XDG_STATE_HOME");
        else
            setenv ("XDG_STATE_HOME", value.c_str(), 1);
#endif
    }
};

// Events of one kind, in file order.
std::vector<trace::Event> ofKind (const trace::Trace& t, EventKind kind)
{
    std::vector<trace::Event> out;
    for (const auto& e : t.events)
        if (e.kind == kind)
            out.push_back (e);
    return out;
}

// A controller on the in-process bus, an update file dated 2026-12-12, the
// recording running over the bus, and the main component on top.
class TraceRecordTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: probe, mc, then the bus, and the simulator last, so
    // the device outlives the bus that holds it.
    sim::Simulator device;
    InProcessBus bus;
    TempDir folder;
    Bytes file = validUpdBytes (5);
    // Stays -1 until plugAndOpen plugs the controller.
    int id = -1;
    std::unique_ptr<MainComponent> mc;
    std::unique_ptr<MainComponentProbe> probe;

    // The probe goes before mc, since it refers to *mc. Recording stops last. Resetting an already
    // empty unique_ptr does nothing when TearDown runs a second time.
    void TearDown() override
    {
        probe.reset();
        mc.reset();
        hidtrace::stop();
    }

    // The third field is the --record path. Tests that want only the failure report pass "".
    void startRecording (const std::string& recordPath)
    {
        std::string error;
        ASSERT_TRUE (hidtrace::start ({ "trace-test", "9.9.9", recordPath, "" }, error)) << error;
    }

    // The fault is added before plugging, so it applies from the first request. The update file is
    // written and the MainComponent made after the controller is on the bus.
    void plugAndOpen (const char* fault = "")
    {
        device.setDateAndVersion (0x20250101, "1.00");
        if (*fault != '\0')
        {
            sim::Fault f;
            ASSERT_TRUE (parsedFault (fault, f));
            device.faults().add (f);
        }
        id = bus.plugController (device);
        ASSERT_TRUE (folder.file ("qdxvemo4__v123.bin").replaceWithData (file.data(), file.size()));
        mc = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->setUpdFileDirectory (folder.dir());
    }

    int status() { return probe->status().load(); }

    // Both presses of the main button, then the thread's end.
    void runUpdate()
    {
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return status() != UPD_IDLE || ! mc->isThreadRunning(); }, 30000));
        if (status() != UPD_READY)
            return; // ended in the device checks
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return ! mc->isThreadRunning(); }, 60000));
    }

    std::vector<Bytes> requests()
    {
        std::vector<Bytes> out;
        // The request list is copied out inside withSimulator's callback.
        bus.withSimulator (id, [&out] (sim::Simulator& s) { out = s.requests(); });
        return out;
    }

    // Uses EXPECT rather than ASSERT, so a file that cannot be read returns an empty Trace and the
    // caller's own checks then fail.
    trace::Trace read (const std::string& path)
    {
        trace::Trace t;
        trace::Problem problem;
        EXPECT_TRUE (trace::readFile (path, t, problem)) << problem.text();
        return t;
    }
};

TEST_F (TraceRecordTest, WholeUpdateIsRecordedRequestForRequest)
{
    const std::string path = folder.file ("run.trace.gz").getFullPathName().toStdString();
    ASSERT_NO_FATAL_FAILURE (startRecording (path));
    ASSERT_NO_FATAL_FAILURE (plugAndOpen());
    runUpdate();
    ASSERT_EQ (status(), UPD_COMPLETE);
    // After the update, waits for the controller's second plug-in and for the link to connect
    // again. This puts the restart's removal, arrival and second open in the recording.
    ASSERT_TRUE (pumpUntil ([this] { return bus.plugCount (id) == 2 && probe->hidCtrl().m_connected.load() == 1; }, 5000));
    // The outcome is recorded while recording still runs; TearDown stops it.
    hidtrace::outcome (UPD_COMPLETE, "complete");
    const auto sent = requests();
    // TearDown is called here so the record file is finished before it is read. gtest calls it
    // again at the end with both pointers already empty.
    TearDown();

    const trace::Trace t = read (path);
    EXPECT_EQ (t.field ("program"), "trace-test");
    EXPECT_EQ (t.field ("version"), "9.9.9");
    EXPECT_FALSE (t.field ("system").empty());
    EXPECT_EQ (t.field ("file"), "qdxvemo4__v123.bin") << "the name alone, no folder";
    EXPECT_EQ (t.field ("file-version"), "1.23");
    EXPECT_EQ (t.field ("file-date"), "20261212");
    char crc[8];
    // The last two file bytes read little-endian: 0x34 then 0x12 give "0x1234". Seven characters
    // plus the terminator fit in crc[8].
    std::snprintf (crc, sizeof crc, "0x%04X", unsigned (file[file.size() - 2] | file[file.size() - 1] << 8));
    EXPECT_EQ (t.field ("file-crc"), crc);

    const auto outs = ofKind (t, EventKind::Out);
    // One Out per request the simulator received, in the same order and byte for byte.
    ASSERT_EQ (outs.size(), sent.size());
    for (std::size_t i = 0; i < outs.size(); ++i)
    {
        ASSERT_EQ (outs[i].bytes, sent[i]) << "request " << i;
        ASSERT_EQ (outs[i].result, "ok");
    }
    // Every request but the end of update had its one answer.
    EXPECT_EQ (ofKind (t, EventKind::In).size(), sent.size() - 1);

    const auto lists = ofKind (t, EventKind::List);
    ASSERT_FALSE (lists.empty());
    ASSERT_EQ (lists.front().devices.size(), 1u);
    // The first listing holds only the controller, with the fixture's bcdDevice 0x0100.
    EXPECT_EQ (lists.front().devices[0], (trace::Device { kMakerVendorId, kQdxVemo4ProductId, 0x0100, "1-2" }));
    const auto opens = ofKind (t, EventKind::Open);
    ASSERT_EQ (opens.size(), 2u) << "before the update and after the restart";
    EXPECT_EQ (opens[0].result, "ok");
    EXPECT_EQ (ofKind (t, EventKind::Listen).front().count, 64);
    const auto removals = ofKind (t, EventKind::Remove);
    ASSERT_EQ (removals.size(), 1u) << "the restart";
    const auto arrivals = ofKind (t, EventKind::Arrive);
    ASSERT_FALSE (arrivals.empty());
    // The last arrival comes after the single removal, so the controller came back from its
    // restart.
    EXPECT_GT (arrivals.back().us, removals[0].us) << "the return from the restart";
    const auto outcomes = ofKind (t, EventKind::Outcome);
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].status, UPD_COMPLETE);
    EXPECT_EQ (outcomes[0].text, "complete");
}

// Recording runs always, for the failure report, so the listing under it
// must leave other makers' devices unasked as the backend's narrowing to the
// maker's IDs does: this one, asked, would hold the listing for ten minutes,
// far past the suite's time-out.
TEST_F (TraceRecordTest, ListingUnderTheRecordingLeavesOtherMakersDevicesUnasked)
{
    // A foreign device whose answer takes 600000 ms, ten minutes. It is plugged before the
    // controller, so a listing that asked it would stall.
    bus.plugForeign ({ "1-7", 0x0100, 0x4001 }, 0x046D, 600000);
    device.setDateAndVersion (0x20250101, "1.00");
    bus.plugController (device);
    startRecording ("");
    // Exactly one controller is reported. Finishing inside the suite's time-out shows the foreign
    // device was never asked.
    EXPECT_EQ (HidUtil::attachedControllers (kQdxVemo4DeviceType).size(), 1u);
}

TEST_F (TraceRecordTest, RecordFileThatCannotBeMadeIsRefusedBeforeAnything)
{
    std::string error;
    // The parent folder does not exist, so the record file cannot be created.
    const std::string path = folder.file ("no-such-folder").getChildFile ("run.trace.gz").getFullPathName().toStdString();
    EXPECT_FALSE (hidtrace::start ({ "trace-test", "9.9.9", path, "" }, error));
    EXPECT_NE (error.find ("cannot write"), std::string::npos) << error;
    // A refused start leaves recording off.
    EXPECT_FALSE (hidtrace::running());
}

// One way an update ends on an error ID, with the status it must end on.
struct FailureCase
{
    const char* name;
    const char* fault;
    bool unplug;   // the test unplugs the controller at the 500th request
    int status;
    // This event kind must appear in the report.
    EventKind sign; // the event that shows what went wrong
};

void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

// The time-out costs its real 10 s answer time, once.
const FailureCase kFailures[] = {
    { "Unplugged", "", true, ERR_DEVICE_REMOVED, EventKind::Remove },
    { "Refused", "checksum#1:refuse=2", false, ERR_REFUSED_2, EventKind::In },
    { "NoAnswer", "mode:silent", false, ERR_NO_RESPONSE, EventKind::Timeout },
};

class FailureReportTest : public TraceRecordTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (FailureReportTest, HoldsTheLastExchangesAndEveryOtherEvent)
{
    const FailureCase& c = GetParam();
    // The report lands under reportsIn (folder.dir()), which the test checks below.
    StateFolderAt state (folder.dir());
    ASSERT_NO_FATAL_FAILURE (startRecording (""));
    ASSERT_NO_FATAL_FAILURE (plugAndOpen (c.fault));
    // Unplugging needs an update in progress, so both presses are made here instead of in
    // runUpdate. The controller is removed once 500 requests have reached it.
    if (c.unplug)
    {
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return status() == UPD_READY; }, 30000));
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return requests().size() >= 500; }, 30000));
        bus.unplug (id);
        ASSERT_TRUE (pumpUntil ([this] { return ! mc->isThreadRunning(); }, 30000));
    }
    else
        runUpdate();
    // Printed in hexadecimal on failure, as the error IDs are written.
    ASSERT_EQ (status(), c.status) << std::hex << status();
    // The outcome is recorded before the report is written, so the report holds it.
    hidtrace::outcome (status(), "failed");
    const auto written = hidtrace::writeFailureReport();
    ASSERT_FALSE (written.path.empty()) << written.error;
    EXPECT_EQ (juce::File (written.path).getParentDirectory().getFullPathName().toStdString(),
               StateFolderAt::reportsIn (folder.dir()));

    const trace::Trace t = read (written.path);
    EXPECT_NE (t.field ("kind").find ("failure report"), std::string::npos);
    EXPECT_EQ (t.field ("file"), "qdxvemo4__v123.bin");
    // Requests sent to a controller already gone count as exchanges too.
    const auto outs = ofKind (t, EventKind::Out);
    const auto skipped = ofKind (t, EventKind::Skipped);
    ASSERT_LE (skipped.size(), 1u);
    // The report keeps at most kReportExchanges Out events, and a single Skipped event counts the
    // older ones dropped. Kept plus skipped is every exchange: with a cap of 100 and 700
    // exchanges, 100 Outs and a Skipped count of 600.
    const long long left = skipped.empty() ? 0 : skipped[0].count;
    const long long all = (long long) outs.size() + left;
    const long long sent = (long long) requests().size();
    EXPECT_EQ (outs.size(), std::min<std::size_t> ((std::size_t) all, hidtrace::kReportExchanges));
    // One more exchange than requests is allowed: a request sent after the controller was gone is
    // recorded but never reaches the simulator.
    EXPECT_TRUE (all == sent || all == sent + 1) << all << " exchanges for " << sent << " requests";
    std::vector<trace::Event> delivered;
    for (const auto& e : outs)
        if (e.result == "ok")
            delivered.push_back (e);
    ASSERT_FALSE (delivered.empty());
    // The newest Out whose result is "ok" must match the last request the simulator received.
    EXPECT_EQ (delivered.back().bytes, requests().back()) << "the last request is kept";
    if (c.status == ERR_REFUSED_2)
    {
        // The second byte of the last answer must be the refusal's value.
        EXPECT_EQ (ofKind (t, EventKind::In).back().bytes.at (1), 0x81) << "the refusal is the last answer";
    }
    EXPECT_FALSE (ofKind (t, EventKind::List).empty()) << "every non-data event stays";
    EXPECT_FALSE (ofKind (t, EventKind::Open).empty());
    // eventName in the failure message names the missing kind.
    EXPECT_FALSE (ofKind (t, c.sign).empty()) << trace::eventName (c.sign);
    const auto outcomes = ofKind (t, EventKind::Outcome);
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].status, c.status);
}

INSTANTIATE_TEST_SUITE_P (TraceRecordTest, FailureReportTest, ::testing::ValuesIn (kFailures),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TraceRecordTest, OnlyTheNewestReportsAreKept)
{
    StateFolderAt state (folder.dir());
    ASSERT_NO_FATAL_FAILURE (startRecording (""));
    std::vector<std::string> paths;
    // Writes kReportsKept + 3 reports. If kReportsKept were 5, eight would be written and the
    // first three removed.
    for (int i = 0; i < hidtrace::kReportsKept + 3; ++i)
    {
        paths.push_back (hidtrace::writeFailureReport().path);
        juce::Thread::sleep (2); // a name per millisecond
    }
    const juce::File reports (StateFolderAt::reportsIn (folder.dir()));
    EXPECT_EQ (reports.getNumberOfChildFiles (juce::File::findFiles), hidtrace::kReportsKept);
    // Only the three oldest paths may be gone.
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ (juce::File (paths[i]).existsAsFile(), i >= 3) << paths[i];
}

// A state folder that cannot be made (a file stands where it would go)
// leaves no report and says why; the run it belongs to is the caller's.
TEST_F (TraceRecordTest, StateFolderThatCannotBeMadeGivesTheReason)
{
    const juce::File blocker = folder.file ("blocker");
    // A file stands where the state folder's subfolder would be made.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    StateFolderAt state (blocker);
    ASSERT_NO_FATAL_FAILURE (startRecording (""));
    const auto written = hidtrace::writeFailureReport();
    // No path comes back, and the error says why.
    EXPECT_TRUE (written.path.empty());
    EXPECT_NE (written.error.find ("cannot"), std::string::npos) << written.error;
}

TEST_F (TraceRecordTest, NotesLoseTheHomeFolder)
{
    const std::string path = folder.file ("notes.trace.gz").getFullPathName().toStdString();
    ASSERT_NO_FATAL_FAILURE (startRecording (path));
    // The user's home folder, which the note must replace with "~".
    const std::string home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    hidtrace::note ("write failed: no space left on device (" + home + "/x.bin)");
    // Stopped before reading, so the record file is complete.
    hidtrace::stop();
    const auto notes = ofKind (read (path), EventKind::Note);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].text, "write failed: no space left on device (~/x.bin)");
}
} // namespace
