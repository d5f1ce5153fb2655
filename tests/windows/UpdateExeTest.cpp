// qdxvemo4-update.exe under Wine against simulated controllers on the
// virtual bus: Wine's HID stack reads the controllers' nodes (the suite runs
// under umockdev-wrapper, and every Wine process inherits the faked kernel),
// and the Windows device link reaches them through SetupAPI and hid.dll.
// Each exchange crosses Wine's HID stack (about 1.5 ms), so a whole update
// takes half a minute: the cases are few and each shows several things.
#include "update/ToolProcess.h"
#include "support/ControllerBench.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "hid/TraceFormat.h"
#include "sim/Replay.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <chrono>
#include <deque>
#include <thread>

namespace
{
constexpr int kUpdateMs = 240000;

// The path as a Windows program under Wine names it (drive Z: is /).
std::string windowsPath (const juce::File& file)
{
    return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\').toStdString();
}

std::string resultLine (const std::string& out)
{
    const auto at = out.find ("\"event\": \"result\"");
    return at == std::string::npos ? std::string() : out.substr (out.rfind ('{', at), out.find ('}', at) - out.rfind ('{', at) + 1);
}
} // namespace

// Controllers at bus 1, ports 2, 3, ... whose nodes answer the hidraw
// ioctls Wine's HID bus asks; an update file of version 1.23 dated
// 2026-12-12.
class UpdateExeTest : public ::testing::Test, protected ControllerBench
{
protected:
    TempDir folder;
    juce::File updFile;

    void SetUp() override
    {
        if (! juce::File (QDX_UPDATE_EXE).existsAsFile())
            GTEST_SKIP() << QDX_UPDATE_EXE << " is not built (make windows-tests builds it)";
        if (! juce::File ("/usr/bin/wine").existsAsFile())
            GTEST_SKIP() << "Wine is not installed";
        // One prefix made per build tree, copied for each command.
        setenv ("QDX_WINE_TEMPLATE", QDX_WINE_TEMPLATE, 1);
        bus.answerIoctls (true);
        // A controller comes back from its restart after a while, as a real
        // one re-enumerates. Wine's HID bus drops a device that comes back
        // under the same name before it has handled the departure (seen
        // with no delay: the controller never came back for Windows).
        bus.setRestartDelay (500);
        const auto file = validUpdBytes (11);
        updFile = folder.file ("qdxvemo4__v101.bin");
        updFile.replaceWithData (file.data(), file.size());
    }

    // The command in a Wine prefix of its own, made for it and ended after it.
    static std::vector<std::string> underWine (std::vector<std::string> args)
    {
        args.insert (args.begin(), { QDX_WITH_WINE, "wine", QDX_UPDATE_EXE });
        return args;
    }

    std::vector<std::string> updateCommand (std::vector<std::string> args) const
    {
        args.insert (args.end(), { "--yes", "--json", "--file", windowsPath (updFile) });
        return underWine (args);
    }

    bool flashHoldsFile (int id)
    {
        juce::MemoryBlock file;
        updFile.loadFileAsData (file);
        bool same = false;
        bus.withSimulator (id, [&] (sim::Simulator& s) {
            // What a whole update writes: the images up to 0x110000 and the
            // version block at 0x1D0000.
            same = std::equal (s.flash().begin(), s.flash().begin() + 0x110000, (const std::uint8_t*) file.getData())
                && std::equal (s.flash().begin() + 0x1D0000, s.flash().begin() + 0x1E0000,
                               (const std::uint8_t*) file.getData() + 0x1D0000);
        });
        return same;
    }
};

// A whole update, verified after the controller's restart; meanwhile a
// second command in the same Windows session finds the controller held by
// the first (the named lock), says 0x0E22 and sends nothing.
TEST_F (UpdateExeTest, WholeUpdateIsVerifiedAndASecondCommandFindsTheControllerBusy)
{
    const int id = plug ("2");
    TempDir outputs;
    ToolProcess run ({ QDX_WITH_WINE, QDX_TWO_COMMANDS, QDX_UPDATE_EXE, windowsPath (updFile),
                       outputs.dir().getFullPathName().toStdString() });
    ASSERT_EQ (run.wait (kUpdateMs), 0) << run.out() << run.err();
    const auto first = outputs.file ("first.out").loadFileAsString().toStdString();
    const auto second = outputs.file ("second.out").loadFileAsString().toStdString();
    EXPECT_NE (run.out().find ("first exit 0"), std::string::npos) << run.out() << first;
    EXPECT_NE (resultLine (first).find ("\"outcome\": \"verified\""), std::string::npos) << first;
    EXPECT_TRUE (flashHoldsFile (id));
    EXPECT_EQ (counters (id).restarts, 1);
    EXPECT_NE (run.out().find ("second exit 34"), std::string::npos) << run.out() << second;
    EXPECT_NE (resultLine (second).find ("0x0E22"), std::string::npos) << second;
    EXPECT_EQ (count (id, sim::RequestKind::ModeQuery), 2) << "the first's check and its verification only";
}

// The same date stamp on both sides: the update goes ahead as the window's
// does, and the controller holds the file's images afterwards.
TEST_F (UpdateExeTest, SameDateUpdateCompletes)
{
    const int id = plug ("2", kValidFileDate);
    ToolProcess run (updateCommand ({}));
    ASSERT_EQ (run.wait (kUpdateMs), 0) << run.out() << run.err();
    EXPECT_NE (resultLine (run.out()).find ("\"outcome\": \"verified\""), std::string::npos) << run.out();
    EXPECT_EQ (counters (id).restarts, 1);
}

// Unplugged during the transfer: 0x0E37 (exit 55), and no end-of-update
// request, which would restart a half-written controller.
TEST_F (UpdateExeTest, ControllerUnpluggedDuringTheTransferEndsOnItsErrorId)
{
    const int id = plug ("2");
    ToolProcess run (updateCommand ({}));
    ASSERT_TRUE (bus.waitForRequests (id, 300, kUpdateMs)) << run.out() << run.err();
    bus.unplug (id);
    EXPECT_EQ (run.wait (kUpdateMs), 55) << run.out() << run.err();
    EXPECT_NE (resultLine (run.out()).find ("0x0E37"), std::string::npos) << run.out();
    EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), 0);
}

// --watch and a controller swapped in at the port of one it has handled:
// Wine, naming devices by serial number (a simulated controller's is its
// place), gives the newcomer the same interface path, as Windows does for
// a controller without a serial number at the same port. It is told apart
// by its arrival. Both hold the file's version already: they are checked,
// not written, so the case costs no transfer.
TEST_F (UpdateExeTest, WatchTakesAControllerSwappedInAtTheSamePort)
{
    const juce::File stop = folder.file ("stop");
    const std::string script = "wine \"$0\" --watch --yes --json --file \"$1\" & "
                               "until [ -e \"$2\" ]; do sleep 0.2; done; "
                               "wine taskkill /f /im qdxvemo4-update.exe >/dev/null 2>&1; wait";
    ToolProcess run ({ QDX_WITH_WINE, "sh", "-c", script, QDX_UPDATE_EXE, windowsPath (updFile),
                       stop.getFullPathName().toStdString() });
    ASSERT_TRUE (run.waitForError ("waiting for controllers", kUpdateMs)) << run.err();
    const int first = plug ("2", kValidFileDate, "1.23");
    ASSERT_TRUE (run.waitForOutputCount ("\"event\": \"result\"", 1, kUpdateMs)) << run.out() << run.err();
    bus.unplug (first);
    // Wine's HID bus drops a device that comes back under the same name
    // before it has handled the departure; a real swap takes longer anyway.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const int second = plug ("2", kValidFileDate, "1.23");
    const bool seen = run.waitForOutputCount ("\"event\": \"result\"", 2, kUpdateMs);
    stop.create();
    run.wait (kUpdateMs);
    ASSERT_TRUE (seen) << run.out() << run.err();
    EXPECT_GE (count (second, sim::RequestKind::ModeQuery), 1) << "the newcomer was asked";
    EXPECT_EQ (count (second, sim::RequestKind::UpdateStart), 0);
}

// Two controllers: listed in port order; the one chosen by its location is
// the only one asked, and its refusal of the mode query ends the command
// with 0x0E31 (exit 49).
TEST_F (UpdateExeTest, ListShowsBothInPortOrderAndDeviceChoosesOne)
{
    const int at3 = plug ("3", 0x20250101, "1.00", { "mode#0:refuse=1" });
    const int at2 = plug ("2");
    ToolProcess list (underWine ({ "--list" }));
    ASSERT_EQ (list.wait (kUpdateMs), 0) << list.out() << list.err();
    const auto out = list.out();
    const auto first = out.find ("1-2  version 1.00"), second = out.find ("1-3 ");
    EXPECT_TRUE (first != std::string::npos && second != std::string::npos && first < second) << out;

    const int askedBefore = counters (at2).exchanges, refusedBefore = counters (at3).refusals;
    ToolProcess chosen (updateCommand ({ "--device", "1-3" }));
    EXPECT_EQ (chosen.wait (kUpdateMs), 49) << chosen.out() << chosen.err();
    EXPECT_NE (resultLine (chosen.out()).find ("0x0E31"), std::string::npos) << chosen.out();
    EXPECT_EQ (counters (at3).refusals, refusedBefore + 1);
    EXPECT_EQ (counters (at2).exchanges, askedBefore) << "the other controller was asked";
}

// --all: each controller in a process of its own, started by the command as
// Windows starts programs, its events passed on under its location; the
// command's status is the first failure's in port order, and the summary
// names each controller's.
TEST_F (UpdateExeTest, AllRunsEachControllerInItsOwnProcess)
{
    const int at2 = plug ("2", 0x20250101, "1.00", { "checksum#2:refuse=2" });
    const int at3 = plug ("3", 0x20250101, "1.00", { "data#200:leave-before" });
    ToolProcess run (updateCommand ({ "--all" }));
    ASSERT_EQ (run.wait (kUpdateMs), 51) << run.out() << run.err();
    const auto out = run.out();
    EXPECT_NE (out.find ("\"event\": \"progress\", \"location\": \"1-2\""), std::string::npos) << out;
    const auto summary = out.find ("\"event\": \"summary\"");
    ASSERT_NE (summary, std::string::npos) << out;
    const auto at2Outcome = out.find ("\"location\": \"1-2\", \"outcome\": \"failed\", \"error_id\": \"0x0E33\"", summary);
    const auto at3Outcome = out.find ("\"location\": \"1-3\", \"outcome\": \"failed\", \"error_id\": \"0x0E37\"", summary);
    EXPECT_TRUE (at2Outcome != std::string::npos && at3Outcome != std::string::npos && at2Outcome < at3Outcome) << out;
    EXPECT_EQ (counters (at2).refusals, 1);
    for (int id : { at2, at3 })
        EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), 0);
}

// The traces recorded from the simulator (tests/traces/) replayed to the
// Windows command through Wine's HID stack: the whole update and the unplug.
// Each matches its recording and ends with the exit status it recorded.
TEST_F (UpdateExeTest, ReplaysTracesUnderWine)
{
    struct Case
    {
        const char* trace;
        int exitStatus;
    };
    const auto file = validUpdBytes (7); // the traces' update file
    const juce::File traceFile = folder.file ("traces").getChildFile ("qdxvemo4__v123.bin");
    ASSERT_TRUE (traceFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (traceFile.replaceWithData (file.data(), file.size()));
    for (const Case c : { Case { "full-update.trace.gz", 0 }, Case { "unplugged.trace.gz", 55 } })
    {
        SCOPED_TRACE (c.trace);
        trace::Trace recording;
        trace::Problem problem;
        ASSERT_TRUE (trace::readFile (std::string (QDX_TRACES_DIR) + "/" + c.trace, recording, problem)) << problem.text();
        sim::Replay replay;
        std::string error;
        ASSERT_TRUE (replay.load (recording, sim::ReplayTiming::Fast, error)) << error;
        auto& follower = sims.emplace_back();
        follower.followReplay (&replay);
        sim::UsbPlace place;
        place.devpath = replay.place().location.substr (replay.place().location.find ('-') + 1);
        const int id = bus.plugController (follower, place);
        ToolProcess run (underWine ({ "--yes", "--json", "--file", windowsPath (traceFile) }));
        EXPECT_EQ (run.wait (kUpdateMs), c.exitStatus) << run.out() << run.err();
        bus.unplug (id);
        bus.withSimulator (id, [&] (sim::Simulator&) { EXPECT_EQ (replay.verdict(), sim::Replay::Verdict::Matched) << replay.summary(); });
    }
}
