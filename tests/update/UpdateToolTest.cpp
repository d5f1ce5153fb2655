// qdxvemo4-update run as a child process against simulated controllers on
// the virtual bus, through the real device link.
#include "ToolProcess.h"
#include "support/ControllerBench.h"
#include "support/LogindStandIn.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

namespace
{
constexpr int kRunMs = 120000;

std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            out.push_back (line);
    return out;
}

// Every line must be one JSON object.
std::vector<juce::var> jsonLines (const std::string& text)
{
    std::vector<juce::var> out;
    for (const auto& line : lines (text))
    {
        juce::var v;
        const auto parsed = juce::JSON::parse (juce::String (line), v);
        EXPECT_TRUE (parsed.wasOk() && v.isObject()) << "not a JSON object: " << line;
        out.push_back (v);
    }
    return out;
}

std::vector<juce::var> events (const std::vector<juce::var>& all, const char* name)
{
    std::vector<juce::var> out;
    for (const auto& e : all)
        if (e["event"].toString() == name)
            out.push_back (e);
    return out;
}

std::string str (const juce::var& v) { return v.toString().toStdString(); }

// Where the first event of this kind (and, given one, of this controller)
// stands among all; all.size() when none.
size_t firstAt (const std::vector<juce::var>& all, const char* event, const std::string& location = {})
{
    for (size_t i = 0; i < all.size(); ++i)
        if (str (all[i]["event"]) == event && (location.empty() || str (all[i]["location"]) == location))
            return i;
    return all.size();
}

// Each result's location and outcome, in the order told.
using Outcomes = std::vector<std::pair<std::string, std::string>>;

Outcomes outcomes (const std::vector<juce::var>& results)
{
    Outcomes out;
    for (const auto& r : results)
        out.emplace_back (str (r["location"]), str (r["outcome"]));
    return out;
}

// How a controller's update ends: as the result and the summary tell it, and
// as the controller saw it.
struct ControllerEnd
{
    const char* location;
    const char* outcome;
    const char* errorId;
    int exit, restarts;
};
} // namespace

// Controllers plugged at bus 1, ports 2, 3, 4, ... and an update file of
// version 1.23 dated 2026-12-12 in a folder of its own.
class UpdateToolTest : public ::testing::Test, protected ControllerBench
{
protected:
    TempDir folder;
    Bytes file;
    juce::File updFile;

    void SetUp() override
    {
        file = validUpdBytes (11);
        updFile = folder.file ("qdxvemo4__v101.bin");
        updFile.replaceWithData (file.data(), file.size());
        // The failure reports of the commands started here: in the test's
        // folder, not the home of whoever runs the suite.
        ::setenv ("XDG_STATE_HOME", folder.file ("state").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::unsetenv ("XDG_STATE_HOME"); }

    static std::vector<std::string> tool (std::vector<std::string> args)
    {
        args.insert (args.begin(), QDX_UPDATE_TOOL);
        return args;
    }

    std::vector<std::string> toolWithFile (std::vector<std::string> args) const
    {
        args.push_back ("--file");
        args.push_back (updFile.getFullPathName().toStdString());
        return tool (args);
    }


    bool flashHoldsFile (int id, size_t from, size_t to)
    {
        bool same = false;
        bus.withSimulator (id, [&] (sim::Simulator& s) {
            same = std::equal (file.begin() + (long) from, file.begin() + (long) to, s.flash().begin() + (long) from);
        });
        return same;
    }

    // The controller's result among all, its entry in the summary (which is
    // in port order) and the requests it got.
    void expectEndedAs (const ControllerEnd& x, int id, const std::vector<juce::var>& results, const juce::var& summarised)
    {
        SCOPED_TRACE (x.location);
        const auto result = std::find_if (results.begin(), results.end(),
                                          [&x] (const juce::var& r) { return str (r["location"]) == x.location; });
        ASSERT_NE (result, results.end());
        EXPECT_EQ (str ((*result)["outcome"]), x.outcome);
        EXPECT_EQ (str ((*result)["error_id"]), x.errorId);
        EXPECT_EQ (str (summarised["location"]), x.location) << "port order";
        EXPECT_EQ ((int) summarised["exit_status"], x.exit);
        EXPECT_EQ (counters (id).restarts, x.restarts);
        EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), x.restarts);
    }

    std::uint32_t flashDate (int id)
    {
        std::uint32_t date = 0;
        bus.withSimulator (id, [&date] (sim::Simulator& s) { date = s.flashDate(); });
        return date;
    }

    // The first byte of the update start request: F1 with image 0, F2 without.
    int updateStartCommand (int id)
    {
        int cmd = -1;
        bus.withSimulator (id, [&cmd] (sim::Simulator& s) {
            for (const auto& r : s.requests())
                if (r.size() >= 2 && r[1] == 0x08 && r[0] != 0xF0 && cmd < 0)
                    cmd = r[0];
        });
        return cmd;
    }
};

TEST_F (UpdateToolTest, UpdatesAndVerifiesWithOneLinePerBlock)
{
    const int id = plug ("2");
    ToolProcess p (toolWithFile ({ "--yes" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();

    const auto out = lines (p.out());
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.back(), "1-2: verified: firmware 1.23 (2026-12-12)");
    std::vector<std::string> blocks;
    for (const auto& l : out)
        if (l.find ("block") != std::string::npos)
            blocks.push_back (l.substr (l.find ("image"), l.find ("block") + 9 - l.find ("image")));
    const std::vector<std::string> expected { "image 0  block 1/5", "image 0  block 2/5", "image 0  block 3/5",
                                              "image 0  block 4/5", "image 0  block 5/5", "image 1  block 1/4",
                                              "image 1  block 2/4", "image 1  block 3/4", "image 1  block 4/4",
                                              "image 2  block 1/1" };
    EXPECT_EQ (blocks, expected) << p.out();
    EXPECT_TRUE (flashHoldsFile (id, 0, 0x110000));
    EXPECT_TRUE (flashHoldsFile (id, 0x1D0000, 0x1E0000));
    EXPECT_EQ (counters (id).restarts, 1);
}

// After its restart the controller's old node can still be listed for a
// moment: adopted and asked, it goes away unanswered; the controller is asked
// again once it is back.
TEST_F (UpdateToolTest, OldNodeListedDuringTheRestartIsNotTakenForTheAnswer)
{
    bus.setRemovalLag (300);
    const int id = plug ("2");
    ToolProcess p (toolWithFile ({ "--yes" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-2: verified: firmware 1.23 (2026-12-12)"), std::string::npos) << p.out();
    EXPECT_EQ (counters (id).restarts, 1);
}

// A quick restart: the command, held still while the controller leaves and
// comes back, finds both events at once. It still sees the restart and
// verifies, rather than waiting for a departure it missed.
TEST_F (UpdateToolTest, RestartSeenAllAtOnceIsStillVerified)
{
    const int id = plug ("2");
    ToolProcess p (toolWithFile ({ "--yes", "--restart-wait", "10" }));
    bus.setRestartHooks ([&p] { p.pause(); }, [&p] { p.resume(); });
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-2: verified: firmware 1.23 (2026-12-12)"), std::string::npos) << p.out();
    EXPECT_EQ (counters (id).restarts, 1);
}

// A controller whose return the command does not hear (its "add" event lost,
// as on a busy bench whose event queue overflowed, or the command started
// listening again a moment too late) is found by looking again: the update
// is verified, not reported as a controller that never came back.
TEST_F (UpdateToolTest, ReturnNotHeardIsFoundByLookingAgain)
{
    const int id = plug ("2");
    bus.setRestartDelay (1500); // the command listens again long before the return
    bus.setReturnUnheard (true);
    ToolProcess p (toolWithFile ({ "--yes", "--restart-wait", "10" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-2: verified: firmware 1.23 (2026-12-12)"), std::string::npos) << p.out();
    EXPECT_EQ (counters (id).restarts, 1);
}

// A controller that comes back refused (here: run as an ordinary user, its
// returning node for root only) is not asked again and again: the refusal is
// told once, and the result says it came back without access.
TEST_F (UpdateToolTest, ReturnRefusedIsToldOnce)
{
    const int id = plug ("2");
    bus.openToEveryone (true);
    ToolProcess p ({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", QDX_UPDATE_TOOL,
                     "--yes", "--restart-wait", "3", "--file", updFile.getFullPathName().toStdString() });
    ASSERT_TRUE (p.waitForOutput ("block 2/", kRunMs)) << p.out() << p.err();
    bus.openToEveryone (false); // the nodes to come keep the kernel's mode
    ASSERT_EQ (p.wait (kRunMs), 70) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-2: not verified: the controller came back, but no access: permission denied"),
               std::string::npos) << p.out();
    size_t refusals = 0;
    for (const auto& line : lines (p.err()))
        refusals += line.find ("cannot open the controller's node") != std::string::npos;
    EXPECT_EQ (refusals, 1u) << p.err();
    EXPECT_EQ (counters (id).restarts, 1);
}

// The window updates a controller that holds the file's date stamp too
// (images 1 and 2 only); so does the command, and the result is verified.
TEST_F (UpdateToolTest, FileVersionAlreadyOnControllerStillUpdates)
{
    const int id = plug ("2", kValidFileDate, "1.23");
    ToolProcess p (toolWithFile ({ "--yes" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-2: verified: firmware 1.23 (2026-12-12)"), std::string::npos) << p.out();
    EXPECT_EQ (updateStartCommand (id), 0xF2);
    EXPECT_EQ (counters (id).restarts, 1);
}

namespace
{
struct FailureCase
{
    const char* fault;
    int exit;
    const char* errorId;
};

const FailureCase failureCases[] = {
    { "mode:refuse=1", 49, "0x0E31" },            // refused at the mode query
    { "checksum#2:refuse=2", 51, "0x0E33" },      // refused block checksum
    { "data#300:silent", 54, "0x0E36" },          // no answer within 10 s
    { "data#200:leave-before", 55, "0x0E37" },    // removed during the transfer
    { nullptr, 33, "0x0E21" },                    // no controller attached
};
} // namespace

// Failures end with the low byte of their error ID; nothing tells the
// controller that the update ended.
TEST_F (UpdateToolTest, FailuresEndWithTheirErrorIds)
{
    for (const auto& c : failureCases)
    {
        SCOPED_TRACE (c.fault != nullptr ? c.fault : "no controller");
        const int id = c.fault != nullptr ? plug (std::to_string (2 + (int) sims.size()), 0x20250101, "1.00", { c.fault }) : -1;
        ToolProcess p (toolWithFile ({ "--yes", "--json" }));
        ASSERT_EQ (p.wait (kRunMs), c.exit) << p.out() << p.err();
        const auto results = events (jsonLines (p.out()), "result");
        ASSERT_EQ (results.size(), 1u) << p.out();
        EXPECT_EQ (str (results[0]["outcome"]), "failed");
        EXPECT_EQ (str (results[0]["error_id"]), c.errorId);
        EXPECT_EQ ((int) results[0]["exit_status"], c.exit);
        if (id >= 0)
        {
            EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), 0);
            if (bus.isPlugged (id))
                bus.unplug (id); // the next case has its controller alone
        }
    }
}

TEST_F (UpdateToolTest, SeveralControllersNeedADevice)
{
    const int first = plug ("2"), second = plug ("3");
    {
        ToolProcess p (toolWithFile ({ "--yes" }));
        ASSERT_EQ (p.wait (kRunMs), 64) << p.out() << p.err();
        EXPECT_NE (p.out().find ("1-2"), std::string::npos) << p.out();
        EXPECT_NE (p.out().find ("1-3"), std::string::npos) << p.out();
        EXPECT_NE (p.err().find ("--device"), std::string::npos) << p.err();
        EXPECT_EQ (counters (first).exchanges, 0);
        EXPECT_EQ (counters (second).exchanges, 0);
    }
    ToolProcess p (toolWithFile ({ "--yes", "--device", "1-3" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("1-3: verified"), std::string::npos) << p.out();
    EXPECT_EQ (counters (first).exchanges, 0);
    EXPECT_EQ (counters (second).restarts, 1);
}

// A service bench: twenty controllers on one bus, ports 1 to 20. Each is
// listed once, in port order, with its own version; the one named by
// location is the one updated, also beyond port 15 (where a packed location
// would take port 17 for port 1).
TEST_F (UpdateToolTest, BenchOfTwentyIsListedInPortOrderAndChosenByLocation)
{
    std::vector<int> ids;
    std::vector<std::string> expected;
    for (int port = 1; port <= 20; ++port)
    {
        const std::string version = "1." + std::string (port < 10 ? "0" : "") + std::to_string (port);
        ids.push_back (plug (std::to_string (port), 0x20250101, version));
        expected.push_back ("1-" + std::to_string (port) + "  version " + version + "  date 2025-01-01");
    }
    {
        ToolProcess p (tool ({ "--list" }));
        ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
        EXPECT_EQ (lines (p.out()), expected);
    }
    ToolProcess p (toolWithFile ({ "--yes", "--device", "1-17" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("Controller 1-17: firmware 1.17"), std::string::npos) << p.out();
    EXPECT_NE (p.out().find ("1-17: verified: firmware 1.23 (2026-12-12)"), std::string::npos) << p.out();
    for (int port = 1; port <= 20; ++port)
        EXPECT_EQ (counters (ids[(size_t) port - 1]).restarts, port == 17 ? 1 : 0) << "port " << port;
}

// A bench that updates its controllers side by side: one command per
// location, all at once. Each opens only its own controller's node, so each
// updates and verifies its own while the others restart around it.
TEST_F (UpdateToolTest, CommandsSideBySideEachUpdateTheirOwn)
{
    const std::vector<std::string> ports { "2", "3", "4" };
    std::vector<int> ids;
    std::vector<std::unique_ptr<ToolProcess>> commands;
    for (const auto& port : ports)
        ids.push_back (plug (port));
    for (const auto& port : ports)
        commands.push_back (std::make_unique<ToolProcess> (toolWithFile ({ "--yes", "--device", "1-" + port })));
    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& p = *commands[i];
        ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
        EXPECT_NE (p.out().find ("1-" + ports[i] + ": verified: firmware 1.23"), std::string::npos) << p.out();
        EXPECT_EQ (counters (ids[i]).restarts, 1) << "port " << ports[i];
        EXPECT_EQ (count (ids[i], sim::RequestKind::UpdateStart), 1) << "port " << ports[i];
    }
}

// Two of our programs on one controller would mix their requests: while one
// command updates it, another (and a listing) finds it busy and sends
// nothing, and the update under way completes unharmed.
TEST_F (UpdateToolTest, ControllerInUseByAnotherCommandIsLeftAlone)
{
    const int id = plug ("2", 0x20250101, "1.00", {}, 3);
    ToolProcess first (toolWithFile ({ "--yes", "--json" }));
    ASSERT_TRUE (first.waitForOutput ("\"block\": 2", kRunMs)) << first.out() << first.err();
    const auto asked = [this, id] { return count (id, sim::RequestKind::ModeQuery) + count (id, sim::RequestKind::VersionQuery); };
    const auto askedByTheFirst = asked();
    {
        ToolProcess second (toolWithFile ({ "--yes", "--device", "1-2" }));
        ASSERT_EQ (second.wait (kRunMs), 34) << second.out() << second.err();
        EXPECT_NE (second.out().find ("no access: device busy"), std::string::npos) << second.out();
        ToolProcess listing (tool ({ "--list" }));
        ASSERT_EQ (listing.wait (kRunMs), 0) << listing.out() << listing.err();
        EXPECT_EQ (lines (listing.out()), std::vector<std::string> { "1-2  no access: device busy" });
    }
    EXPECT_EQ (asked(), askedByTheFirst) << "neither the second command nor the listing asked the controller";
    ASSERT_EQ (first.wait (kRunMs), 0) << first.out() << first.err();
    EXPECT_EQ (str (events (jsonLines (first.out()), "result").at (0)["outcome"]), "verified");
    EXPECT_EQ (count (id, sim::RequestKind::UpdateStart), 1);
}

TEST_F (UpdateToolTest, ListShowsEachControllerOrWhyNot)
{
    plug ("2");
    plug ("3", 0x20250101, "1.00", { "mode:refuse=2" });
    plug ("4", 0x20240630, "2.00");
    ToolProcess p (tool ({ "--list" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    const std::vector<std::string> expected { "1-2  version 1.00  date 2025-01-01",
                                              "1-3  refused (error ID 0x0E33)",
                                              "1-4  version 2.00  date 2024-06-30" };
    EXPECT_EQ (lines (p.out()), expected);
}

// As an ordinary user, with the udev rule's access for one controller only:
// the other is listed with the reason its node could not be opened.
TEST_F (UpdateToolTest, ListTellsAControllerWithoutAccess)
{
    const int allowed = plug ("2");
    const int denied = plug ("3");
    bus.openToEveryone (false); // the nodes keep the kernel's mode, for root only
    namespace fs = std::filesystem;
    const auto terminal = [this] (int id) { return fs::canonical (bus.rootDir() + bus.nodePath (id)); };
    fs::permissions (terminal (allowed), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                     | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);

    ToolProcess p ({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", QDX_UPDATE_TOOL, "--list" });
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    const std::vector<std::string> expected { "1-2  version 1.00  date 2025-01-01",
                                              "1-3  no access: permission denied" };
    EXPECT_EQ (lines (p.out()), expected) << p.err();
    EXPECT_EQ (counters (denied).exchanges, 0);
}

TEST_F (UpdateToolTest, JsonLinesTellFoundProgressAndResult)
{
    plug ("2");
    ToolProcess p (toolWithFile ({ "--yes", "--json" }));
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    const auto all = jsonLines (p.out());
    ASSERT_GE (all.size(), 3u);
    EXPECT_EQ (str (all.front()["event"]), "found");
    EXPECT_EQ (str (all.front()["device"]["version"]), "1.00");
    EXPECT_EQ (str (all.front()["device"]["date"]), "2025-01-01");
    EXPECT_EQ (str (all.front()["file"]["version"]), "1.23");
    EXPECT_EQ (str (all.front()["signature"]), "not required") << "this build holds no keys";
    EXPECT_EQ (str (all.front()["path"]), updFile.getFullPathName().toStdString());
    const auto progress = events (all, "progress");
    ASSERT_EQ (progress.size(), 10u);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE ((int) progress[i]["percent"], (int) progress[i - 1]["percent"]);
    EXPECT_EQ ((int) progress.back()["image"], 2);
    const auto& result = all.back();
    EXPECT_EQ (str (result["event"]), "result");
    EXPECT_EQ (str (result["location"]), "1-2");
    EXPECT_EQ (str (result["outcome"]), "verified");
    EXPECT_EQ ((int) result["exit_status"], 0);
    EXPECT_EQ (str (result["firmware"]["version"]), "1.23");
    EXPECT_EQ (str (result["firmware"]["date"]), "2026-12-12");
}

// "It said success but the version did not change": the controller that
// never comes back, and the one that comes back with its old firmware.
TEST_F (UpdateToolTest, UpdateThatDidNotTakeIsNotVerified)
{
    {
        plug ("2", 0x20250101, "1.00", { "end:leave-before" });
        ToolProcess p (toolWithFile ({ "--yes", "--restart-wait", "2" }));
        ASSERT_EQ (p.wait (kRunMs), 70) << p.out() << p.err();
        EXPECT_NE (p.out().find ("1-2: not verified: the controller did not come back within 2 s"), std::string::npos)
            << p.out();
    }
    bus.setRestartDelay (1500);
    const int id = plug ("3");
    ToolProcess p (toolWithFile ({ "--yes", "--json" }));
    ASSERT_TRUE (bus.waitForPlugCount (id, 1, 1000));
    ASSERT_TRUE (p.waitForOutput ("\"image\": 2", kRunMs)) << p.out();
    ASSERT_TRUE (bus.waitForUnplugged (id, kRunMs)); // restarting
    bus.withSimulator (id, [] (sim::Simulator& s) { s.setDateAndVersion (0x20250101, "1.00"); });
    ASSERT_EQ (p.wait (kRunMs), 70) << p.out() << p.err();
    const auto results = events (jsonLines (p.out()), "result");
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (str (results[0]["outcome"]), "not verified");
    EXPECT_EQ (str (results[0]["firmware"]["version"]), "1.00");
    EXPECT_EQ (str (results[0]["firmware"]["date"]), "2025-01-01");
    EXPECT_EQ (counters (id).restarts, 1);
}

TEST_F (UpdateToolTest, WatchUpdatesControllersAsTheyComeAndSkipsUpToDate)
{
    ToolProcess p (toolWithFile ({ "--watch", "--yes", "--json" }));
    ASSERT_TRUE (p.waitForError ("waiting for controllers", 10000)) << p.err();
    // One controller after the other, each once the previous one's result is out.
    const int a = plug ("2");
    ASSERT_TRUE (p.waitForOutputCount ("\"result\"", 1, kRunMs)) << p.out() << p.err();
    const int b = plug ("3", kValidFileDate, "1.23");
    ASSERT_TRUE (p.waitForOutputCount ("\"result\"", 2, kRunMs)) << p.out() << p.err();
    // Ctrl-C during the third one's transfer: it is finished, then the watch ends.
    const int c = plug ("4", 0x20200101, "0.90", {}, 2);
    ASSERT_TRUE (p.waitForOutput ("\"location\": \"1-4\", \"image\": 0, \"block\": 2", kRunMs)) << p.out();
    p.interrupt();
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.err().find ("the watch ends after this controller"), std::string::npos) << p.err();

    const auto results = events (jsonLines (p.out()), "result");
    ASSERT_EQ (results.size(), 3u) << p.out();
    const Outcomes expected { { "1-2", "verified" }, { "1-3", "up to date" }, { "1-4", "verified" } };
    EXPECT_EQ (outcomes (results), expected);
    EXPECT_EQ (counters (a).restarts, 1);
    EXPECT_EQ (count (b, sim::RequestKind::UpdateStart), 0);
    EXPECT_EQ (counters (c).restarts, 1);
}

// On a bench the operator swaps an updated controller for the next one while
// another port is still being updated: the newcomer at the old place is a
// controller of its own and is updated too, not taken for the one before it.
TEST_F (UpdateToolTest, WatchTakesAControllerSwappedInWhileAnotherUpdates)
{
    ToolProcess p (toolWithFile ({ "--watch", "--yes", "--json" }));
    ASSERT_TRUE (p.waitForError ("waiting for controllers", 10000)) << p.err();
    const int first = plug ("2");
    ASSERT_TRUE (p.waitForOutputCount ("\"result\"", 1, kRunMs)) << p.out() << p.err();
    const int other = plug ("3", 0x20250101, "1.00", {}, 3);
    ASSERT_TRUE (p.waitForOutput ("\"location\": \"1-3\", \"image\": 0, \"block\": 1", kRunMs)) << p.out();
    bus.unplug (first);
    const int swapped = plug ("2", 0x20240101, "0.99");
    ASSERT_TRUE (p.waitForOutputCount ("\"result\"", 3, 60000)) << p.out() << p.err();
    p.interrupt();
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();

    const auto results = events (jsonLines (p.out()), "result");
    ASSERT_EQ (results.size(), 3u) << p.out();
    const char* expected[] = { "1-2", "1-3", "1-2" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (str (results[i]["location"]), expected[i]);
        EXPECT_EQ (str (results[i]["outcome"]), "verified");
    }
    EXPECT_EQ (counters (other).restarts, 1);
    EXPECT_EQ (counters (swapped).restarts, 1);
}

namespace
{
struct SignalCase
{
    int signal, count, exit;
    const char* warning;
    const char* outcome;
    int restarts;
};

const SignalCase signalCases[] = {
    { SIGINT, 1, 0, "Press Ctrl-C again within 5 seconds", "verified", 1 },
    { SIGINT, 2, 130, "Press Ctrl-C again within 5 seconds", "interrupted", 0 },
    { SIGTERM, 1, 0, "Send SIGTERM again within 5 seconds", "verified", 1 },
    { SIGTERM, 2, 130, "Send SIGTERM again within 5 seconds", "interrupted", 0 },
    { SIGHUP, 2, 0, "the terminal has gone: the update goes on", "verified", 1 },
};
} // namespace

// One Ctrl-C (or SIGTERM) during the transfer only warns; two within 5 s stop
// it as the window's quit does: no further request, no end-of-update request.
// A closed terminal (SIGHUP) cannot be warned: the update goes on to its end.
TEST_F (UpdateToolTest, SignalDuringTransferOnceWarnsTwiceStops)
{
    for (const SignalCase& c : signalCases)
    {
        SCOPED_TRACE (std::string (strsignal (c.signal)) + " x" + std::to_string (c.count));
        const int id = plug (std::to_string (2 + (int) sims.size()), 0x20250101, "1.00", {}, 3);
        ToolProcess p (toolWithFile ({ "--yes", "--json" }));
        ASSERT_TRUE (p.waitForOutput ("\"block\": 2", kRunMs)) << p.out() << p.err();
        p.signal (c.signal);
        ASSERT_TRUE (p.waitForError (c.warning, 5000)) << p.err();
        if (c.count == 2)
            p.signal (c.signal);
        ASSERT_EQ (p.wait (kRunMs), c.exit) << p.out() << p.err();
        const auto results = events (jsonLines (p.out()), "result");
        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (str (results[0]["outcome"]), c.outcome);
        EXPECT_EQ (counters (id).restarts, c.restarts);
        EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), c.restarts);
        EXPECT_EQ (flashDate (id) == kValidFileDate, c.restarts == 1) << "the date stamp goes last, with image 2";
        if (bus.isPlugged (id))
            bus.unplug (id);
    }
}

namespace
{
struct AwakeCase
{
    const char* name;
    LogindStandIn::Answer logind;
    std::vector<std::string> faults;
    bool ctrlC; // pressed twice during the transfer
    int exit;
    const char* outcome;
    bool keptAwake;
};

const AwakeCase awakeCases[] = {
    { "verified", LogindStandIn::Answer::Grant, {}, false, 0, "verified", true },
    { "failed in the transfer", LogindStandIn::Answer::Grant, { "checksum#2:refuse=2" }, false, 51, "failed", true },
    { "interrupted", LogindStandIn::Answer::Grant, {}, true, 130, "interrupted", true },
    { "no logind on the bus", LogindStandIn::Answer::Absent, { "checksum#2:refuse=2" }, false, 51, "failed", false },
};
} // namespace

// From the update start to the end of verification the command holds
// logind's inhibitor lock (a stand-in on a private bus here), and lets go of
// it however the update ends. Where no logind answers, the update goes on
// and says that the machine was not held awake.
TEST_F (UpdateToolTest, KeepsTheMachineAwakeFromTheStartToTheVerification)
{
    for (const auto& c : awakeCases)
    {
        SCOPED_TRACE (c.name);
        LogindStandIn logind (c.logind);
        ASSERT_TRUE (logind.running());
        const int id = plug (std::to_string (2 + (int) sims.size()), 0x20250101, "1.00", c.faults, c.ctrlC ? 3 : 0);
        ToolProcess p (toolWithFile ({ "--yes", "--json" }));
        if (c.ctrlC)
        {
            ASSERT_TRUE (p.waitForOutput ("\"block\": 2", kRunMs)) << p.out() << p.err();
            EXPECT_EQ (logind.calls().size(), 1u) << "held during the transfer";
            p.interrupt();
            ASSERT_TRUE (p.waitForError ("Press Ctrl-C again", 5000)) << p.err();
            p.interrupt();
        }
        ASSERT_EQ (p.wait (kRunMs), c.exit) << p.out() << p.err();
        const auto results = events (jsonLines (p.out()), "result");
        ASSERT_EQ (results.size(), 1u) << p.out();
        EXPECT_EQ (str (results[0]["outcome"]), c.outcome);
        ASSERT_TRUE (results[0]["kept_awake"].isBool()) << p.out();
        EXPECT_EQ ((bool) results[0]["kept_awake"], c.keptAwake);
        const auto calls = logind.calls();
        if (c.keptAwake)
        {
            ASSERT_EQ (calls.size(), 1u);
            EXPECT_EQ (calls[0].who, "qdxvemo4-update");
            EXPECT_EQ (calls[0].what, "sleep:shutdown:idle:handle-lid-switch");
            EXPECT_EQ (calls[0].mode, "block");
            EXPECT_TRUE (logind.waitReleased (0, 5000));
        }
        else
            EXPECT_NE (p.err().find ("did not agree to keep the machine awake"), std::string::npos) << p.err();
        if (bus.isPlugged (id))
            bus.unplug (id);
    }
}

// A script's reader of the output that goes away after the first line (its
// end of the pipe closed): the command must not die at its next write, in the
// middle of the transfer, but finish the update and verify it.
TEST_F (UpdateToolTest, OutputReaderThatGoesAwayDoesNotCutTheUpdate)
{
    const int id = plug ("2");
    std::vector<std::string> shell { "/bin/sh", "-c", "{ \"$@\"; echo \"status $?\" >&2; } | head -n 1", "sh" };
    for (const auto& arg : toolWithFile ({ "--yes", "--json" }))
        shell.push_back (arg);
    ToolProcess p (shell);
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_EQ (lines (p.out()).size(), 1u) << p.out();
    EXPECT_NE (p.err().find ("status 0"), std::string::npos) << p.err();
    EXPECT_EQ (counters (id).restarts, 1);
    EXPECT_EQ (flashDate (id), kValidFileDate);
}

namespace
{
struct TerminalAnswer
{
    const char* answer; // nullptr: Ctrl-C at the question
    int exit;
    int updateStarts;
};

const TerminalAnswer terminalAnswers[] = { { "y\n", 0, 1 }, { "n\n", 10, 0 }, { nullptr, 130, 0 } };
} // namespace

// On a terminal: the versions, the question, and a progress bar redrawn in
// one line; "n" leaves the controller alone, Ctrl-C at the question stops.
TEST_F (UpdateToolTest, TerminalAsksAndDrawsOneLineBar)
{
    for (const TerminalAnswer c : terminalAnswers)
    {
        SCOPED_TRACE (c.answer != nullptr ? c.answer : "Ctrl-C");
        const int id = plug (std::to_string (2 + (int) sims.size()));
        ToolProcess p (toolWithFile ({}), ToolProcess::Mode::Terminal);
        ASSERT_TRUE (p.waitForOutput ("Update? [y/N]", 30000)) << p.out() << p.err();
        EXPECT_NE (p.out().find ("Controller 1-"), std::string::npos);
        EXPECT_NE (p.out().find (": firmware 1.23 (2026-12-12)"), std::string::npos);
        if (c.answer != nullptr)
            p.type (c.answer);
        else
            p.interrupt();
        ASSERT_EQ (p.wait (kRunMs), c.exit) << p.out() << p.err();
        EXPECT_EQ (count (id, sim::RequestKind::UpdateStart), c.updateStarts);
        if (c.exit == 0)
        {
            EXPECT_NE (p.out().find ("\r[###"), std::string::npos) << "no bar redrawn in place";
            EXPECT_NE (p.out().find ("image 1  block 2/4"), std::string::npos);
            EXPECT_NE (p.out().find (" left"), std::string::npos);
        }
        bus.unplug (id);
    }
}

namespace
{
// The percentages of a controller's progress lines ("1-2   40%  image 1 ...").
std::vector<int> plainPercents (const std::string& out, const std::string& location)
{
    std::vector<int> percents;
    for (const auto& line : lines (out))
        if (line.rfind (location + "  ", 0) == 0 && line.find ("%  image") != std::string::npos)
            percents.push_back (std::atoi (line.c_str() + location.size()));
    return percents;
}
} // namespace

// --plain on a terminal: nothing redrawn in place, for a screen reader that
// reads each line once. The only carriage returns are those the terminal
// puts before each line feed; the progress comes a line per 10 %, for one
// controller as for --all's.
TEST_F (UpdateToolTest, PlainWritesLinesOnlyOnePerTenth)
{
    for (const bool all : { false, true })
    {
        SCOPED_TRACE (all ? "--all" : "one controller");
        const std::string port = std::to_string (2 + (int) sims.size());
        const int id = plug (port, kValidFileDate); // the file's date: the main firmware is skipped, a shorter run
        ToolProcess p (toolWithFile (all ? std::vector<std::string> { "--all", "--yes", "--plain" }
                                         : std::vector<std::string> { "--yes", "--plain" }),
                       ToolProcess::Mode::Terminal);
        ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
        const std::string out = p.out();
        EXPECT_EQ (out.find ('\033'), std::string::npos) << out;
        for (size_t cr = out.find ('\r'); cr != std::string::npos; cr = out.find ('\r', cr + 1))
            EXPECT_EQ (out.compare (cr, 2, "\r\n"), 0) << "a line redrawn at " << cr << ": " << out;
        const auto percents = plainPercents (out, "1-" + port);
        EXPECT_FALSE (percents.empty()) << out;
        EXPECT_LE (percents.size(), 10u) << out;
        for (size_t i = 0; i < percents.size(); ++i)
            EXPECT_TRUE (percents[i] % 10 == 0 && percents[i] > (i == 0 ? 0 : percents[i - 1])) << out;
        EXPECT_NE (out.find ("1-" + port + ": verified"), std::string::npos) << out;
        bus.unplug (id);
    }
}

TEST_F (UpdateToolTest, UsageErrors)
{
    const int id = plug ("2");
    const std::vector<std::vector<std::string>> cases {
        { "--file", "x.bin" },            // no terminal to ask on, no --yes
        { "--yes", "--frobnicate" },      // unknown option
        { "--watch" },                    // --watch without --yes
        { "--yes", "--device", "usb7" },  // not a location
        { "--yes", "--parallel", "2" },   // --parallel without --watch
        { "--all", "--device", "1-2" },   // --all takes every controller
        { "--yes", "--json", "--plain" }, // two ways of writing
    };
    for (const auto& args : cases)
    {
        ToolProcess p (tool (args));
        EXPECT_EQ (p.wait (30000), 64) << args.back() << ": " << p.err();
    }
    EXPECT_EQ (counters (id).exchanges, 0);
}

// Without --file the update file is the one beside the executable, found by
// the window's rules.
TEST_F (UpdateToolTest, UpdateFileBesideTheExecutableOrNamed)
{
    const juce::File copy = folder.file ("qdxvemo4-update");
    ASSERT_TRUE (juce::File (QDX_UPDATE_TOOL).copyFileTo (copy));
    copy.setExecutePermission (true);
    const int id = plug ("2");
    ToolProcess p ({ copy.getFullPathName().toStdString(), "--yes" });
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("Update file " + updFile.getFullPathName().toStdString()
                             + ": firmware 1.23 (2026-12-12), signature not required"),
               std::string::npos) << p.out();
    EXPECT_EQ (counters (id).restarts, 1);
}

// A named file is validated by the window's code, and the line that refuses
// it names it.
TEST_F (UpdateToolTest, NamedUpdateFileIsValidatedAsTheWindowDoes)
{
    const int id = plug ("2");
    const juce::File shortFile = folder.file ("short.bin");
    shortFile.replaceWithData (file.data(), 1000);
    struct Case
    {
        juce::File named;
        int exit;
        const char* errorId;
    };
    for (const auto& c : { Case { shortFile, 3, "0x0E03" },                    // wrong size
                           Case { folder.file ("missing.bin"), 1, "0x0E01" } }) // no such file
    {
        ToolProcess p (tool ({ "--yes", "--file", c.named.getFullPathName().toStdString() }));
        ASSERT_EQ (p.wait (kRunMs), c.exit) << p.out() << p.err();
        EXPECT_NE (p.out().find (std::string ("error ID ") + c.errorId), std::string::npos) << p.out();
        EXPECT_NE (p.out().find (c.named.getFullPathName().toStdString()), std::string::npos)
            << "the line names the file refused: " << p.out();
    }
    EXPECT_EQ (counters (id).restarts, 0) << "no update with a file refused";
}

// --- many controllers at once ------------------------------------------------

namespace
{
// How each controller's update ends under --all, in port order.
const ControllerEnd allEnds[] = { { "1-2", "verified", "", 0, 1 }, { "1-3", "failed", "0x0E33", 51, 0 },
                                  { "1-4", "failed", "0x0E37", 55, 0 }, { "1-5", "verified", "", 0, 1 } };
} // namespace

// --all: each controller in a worker of its own. A refused checksum and a
// controller unplugged during its transfer touch no other update; the exit
// status is the first failure's in port order, and every line names its
// controller.
TEST_F (UpdateToolTest, AllUpdatesEachControllerAndTheFirstFailureGivesTheStatus)
{
    const int ids[] = { plug ("2"), plug ("3", 0x20250101, "1.00", { "checksum#2:refuse=2" }),
                        plug ("4", 0x20250101, "1.00", { "data#200:leave-before" }), plug ("5") };
    ToolProcess p (toolWithFile ({ "--all", "--yes", "--json" }));
    ASSERT_EQ (p.wait (kRunMs), 51) << p.out() << p.err();

    const auto all = jsonLines (p.out());
    ASSERT_FALSE (all.empty());
    for (const auto& e : all)
        EXPECT_TRUE (e.hasProperty ("location")) << juce::JSON::toString (e, true);
    const auto& summary = all.back();
    ASSERT_EQ (str (summary["event"]), "summary");
    EXPECT_EQ ((int) summary["exit_status"], 51);
    ASSERT_EQ (summary["controllers"].size(), 4);
    const auto results = events (all, "result");
    ASSERT_EQ (results.size(), 4u) << p.out();
    for (size_t i = 0; i < 4; ++i)
        expectEndedAs (allEnds[i], ids[i], results, summary["controllers"][(int) i]);
    // Each failed worker's failure report, named with its result as the
    // single command names its own; none for an update that was verified.
    for (const auto& r : results)
    {
        const std::string report = str (r["report"]);
        if (str (r["outcome"]) == "verified")
            EXPECT_EQ (report, "") << str (r["location"]);
        else
            EXPECT_TRUE (juce::File (report).existsAsFile() && report.rfind (folder.file ("state").getFullPathName().toStdString(), 0) == 0)
                << str (r["location"]) << ": " << report;
    }
    // One after another in port order, 1-5 would show no progress before 1-2's
    // whole update had ended; the early failures of 1-3 and 1-4 may well come
    // before a slow start of 1-5's worker.
    EXPECT_LT (firstAt (all, "progress", "1-5"), firstAt (all, "result", "1-2")) << "the controllers were updated side by side";
}

// With nothing attached, --all ends as it does with controllers: on its
// summary, which carries the status, after the result that says why.
TEST_F (UpdateToolTest, AllWithoutAControllerStillEndsOnItsSummary)
{
    ToolProcess p (toolWithFile ({ "--all", "--yes", "--json" }));
    ASSERT_EQ (p.wait (kRunMs), 33) << p.out() << p.err();
    const auto all = jsonLines (p.out());
    ASSERT_EQ (all.size(), 2u) << p.out();
    EXPECT_EQ (str (all[0]["event"]), "result");
    EXPECT_EQ (str (all[0]["error_id"]), "0x0E21");
    EXPECT_EQ (str (all[1]["event"]), "summary");
    EXPECT_EQ ((int) all[1]["exit_status"], 33);
    EXPECT_EQ (all[1]["controllers"].size(), 0);
}

// A worker's standard error comes through the command, named by its
// controller, so that it lands above the progress lines and not in them: the
// device link's word on a node that only root may open, while another
// controller is updated beside it.
TEST_F (UpdateToolTest, AllTellsAWorkersOwnWordsUnderItsControllersName)
{
    const int allowed = plug ("2");
    const int denied = plug ("3");
    bus.openToEveryone (true);
    namespace fs = std::filesystem;
    fs::permissions (fs::canonical (bus.rootDir() + bus.nodePath (denied)), fs::perms::owner_read | fs::perms::owner_write);

    auto command = toolWithFile ({ "--all", "--yes" });
    command.insert (command.begin(), { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--" });
    ToolProcess p (command);
    ASSERT_EQ (p.wait (kRunMs), 34) << p.out() << p.err();
    EXPECT_EQ (counters (allowed).restarts, 1) << p.out();
    EXPECT_EQ (counters (denied).exchanges, 0);
    const std::string told = "qdxvemo4-update: 1-3: HidUtil: cannot open the controller's node ";
    std::vector<std::string> fromWorkers;
    for (const auto& line : lines (p.err()))
        if (line.find ("HidUtil") != std::string::npos)
            fromWorkers.push_back (line);
    ASSERT_EQ (fromWorkers.size(), 1u) << p.err();
    EXPECT_EQ (fromWorkers[0].rfind (told, 0), 0u) << fromWorkers[0];
}

// --watch --parallel 3: controllers plugged in one after another are each
// taken as they come, three at a time; the fourth waits for a place.
TEST_F (UpdateToolTest, WatchParallelTakesUpToThreeAtOnce)
{
    ToolProcess p (toolWithFile ({ "--watch", "--yes", "--parallel", "3", "--json" }));
    ASSERT_TRUE (p.waitForError ("waiting for controllers", 10000)) << p.err();
    std::vector<int> ids;
    for (int port = 2; port <= 5; ++port)
    {
        const std::string location = "1-" + std::to_string (port);
        ids.push_back (plug (std::to_string (port), 0x20250101, "1.00", {}, port < 5 ? 3 : 0));
        if (port == 5)
            break;
        ASSERT_TRUE (p.waitForOutput ("\"event\": \"progress\", \"location\": \"" + location + "\"", kRunMs))
            << p.out() << p.err();
    }
    ASSERT_TRUE (p.waitForOutputCount ("\"event\": \"result\"", 4, kRunMs)) << p.out() << p.err();
    p.interrupt();
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();

    const auto all = jsonLines (p.out());
    const size_t firstResult = firstAt (all, "result");
    EXPECT_LT (firstAt (all, "progress", "1-4"), firstResult) << "three under way at once";
    EXPECT_GT (firstAt (all, "found", "1-5"), firstResult) << "the fourth waited for a place";
    const auto results = events (all, "result");
    ASSERT_EQ (results.size(), 4u);
    for (const auto& r : results)
        EXPECT_EQ (str (r["outcome"]), "verified") << str (r["location"]);
    for (int id : ids)
        EXPECT_EQ (counters (id).restarts, 1);
}

// The package's layout, as the README uses it: the command in a folder of
// its own beside the update file, bin/ holding a link to it, typed by name
// through PATH in another folder. Each worker of --all and of --watch
// --parallel 2 is this program started again, wherever it was typed.
TEST_F (UpdateToolTest, AllAndWatchTypedByNameInAnotherFolder)
{
    namespace fs = std::filesystem;
    const fs::path prefix = folder.file ("prefix").getFullPathName().toStdString();
    const fs::path elsewhere = folder.file ("elsewhere").getFullPathName().toStdString();
    for (const auto& dir : { prefix / "lib/qdxvemo4", prefix / "bin", elsewhere })
        fs::create_directories (dir);
    fs::copy_file (QDX_UPDATE_TOOL, prefix / "lib/qdxvemo4/qdxvemo4-update");
    fs::copy_file (updFile.getFullPathName().toStdString(), prefix / "lib/qdxvemo4" / updFile.getFileName().toStdString());
    fs::create_symlink ("../lib/qdxvemo4/qdxvemo4-update", prefix / "bin/qdxvemo4-update");
    const auto typed = [&] (std::vector<std::string> args) {
        args.insert (args.begin(), { "/usr/bin/env", "-C", elsewhere.string(),
                                     "PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin", "qdxvemo4-update" });
        return args;
    };
    const int ids[] = { plug ("2", kValidFileDate), plug ("3", kValidFileDate) };
    const Outcomes bothVerified { { "1-2", "verified" }, { "1-3", "verified" } };

    ToolProcess watch (typed ({ "--watch", "--yes", "--parallel", "2", "--json" }));
    ASSERT_TRUE (watch.waitForOutputCount ("\"event\": \"result\"", 2, kRunMs)) << watch.out() << watch.err();
    watch.interrupt();
    ASSERT_EQ (watch.wait (kRunMs), 0) << watch.out() << watch.err();
    // Side by side, either may end first.
    const auto sortedOutcomes = [] (const ToolProcess& p) {
        auto told = outcomes (events (jsonLines (p.out()), "result"));
        std::sort (told.begin(), told.end());
        return told;
    };
    EXPECT_EQ (sortedOutcomes (watch), bothVerified);

    // --all updates controllers that hold the file already (--watch leaves them).
    ToolProcess all (typed ({ "--all", "--yes", "--json" }));
    ASSERT_EQ (all.wait (kRunMs), 0) << all.out() << all.err();
    EXPECT_EQ (sortedOutcomes (all), bothVerified);
    for (int id : ids)
        EXPECT_EQ (counters (id).restarts, 2);
}

namespace
{
// The worker processes of the command `parent`, as /proc lists them: its
// children run with --worker.
std::vector<int> workersOf (int parent)
{
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        std::ifstream stat (entry.path() / "stat");
        std::string line;
        std::getline (stat, line);
        const auto nameEnd = line.rfind (')'); // "PID (NAME) STATE PPID ..."
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest (line.substr (nameEnd + 1));
        char state = 0;
        int ppid = 0;
        std::ifstream cmdline (entry.path() / "cmdline");
        const std::string args ((std::istreambuf_iterator<char> (cmdline)), std::istreambuf_iterator<char>());
        if (rest >> state >> ppid && ppid == parent && args.find (std::string ("\0--worker\0", 10)) != std::string::npos)
            out.push_back (std::stoi (name));
    }
    return out;
}
} // namespace

// A controller's own process that gets SIGTERM during its transfer (its
// service stopped, the terminal's scope ended), even twice, goes on: only
// the command that runs it stops it.
TEST_F (UpdateToolTest, WorkerSignalledDuringItsTransferLeavesTheStopToTheCommand)
{
    const int id = plug ("2", 0x20250101, "1.00", {}, 3);
    ToolProcess p (toolWithFile ({ "--all", "--yes", "--json" }));
    ASSERT_TRUE (p.waitForOutput ("\"location\": \"1-2\", \"image\": 0, \"block\": 1", kRunMs)) << p.out();
    const auto workers = workersOf (p.pid());
    ASSERT_EQ (workers.size(), 1u);
    for (int i = 0; i < 2; ++i)
        kill (workers[0], SIGTERM);
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_EQ (outcomes (events (jsonLines (p.out()), "result")), (Outcomes { { "1-2", "verified" } }));
    EXPECT_NE (p.err().find ("1-2: a signal during the transfer does not stop it"), std::string::npos) << p.err();
    EXPECT_EQ (counters (id).restarts, 1);
}

// The fleet killed outright (as a closed session may end it) during the
// first block: its worker, whose input and output end with it, carries the
// transfer on to the restart and the verification, and leaves the controller
// holding the file rather than half-written.
TEST_F (UpdateToolTest, WorkerOutlivesItsFleet)
{
    const int id = plug ("2");
    ToolProcess p (toolWithFile ({ "--all", "--yes", "--json" }));
    ASSERT_TRUE (p.waitForOutput ("\"location\": \"1-2\", \"image\": 0, \"block\": 1", kRunMs)) << p.out();
    const auto workers = workersOf (p.pid());
    ASSERT_EQ (workers.size(), 1u);
    const int worker = (int) ::syscall (SYS_pidfd_open, workers[0], 0); // while it surely runs
    ASSERT_GE (worker, 0) << std::strerror (errno);
    p.signal (SIGKILL);
    p.wait (kRunMs);
    pollfd ended { worker, POLLIN, 0 };
    EXPECT_EQ (::poll (&ended, 1, kRunMs), 1) << "the worker still runs";
    ::close (worker);
    EXPECT_EQ (counters (id).restarts, 1);
    EXPECT_TRUE (flashHoldsFile (id, 0, 0x110000));
    EXPECT_TRUE (flashHoldsFile (id, 0x1D0000, 0x1E0000));
}

// On a terminal: every controller's versions and the file's once, one
// question for all, a progress line per controller redrawn in place, and a
// summary. One Ctrl-C
// during the transfers only warns: they go on to the end.
TEST_F (UpdateToolTest, AllOnATerminalAsksOnceDrawsALineEachAndCtrlCOnceWarns)
{
    const int ids[] = { plug ("2", 0x20250101, "1.00", {}, 3), plug ("3", 0x20250101, "1.00", {}, 3) };
    ToolProcess p (toolWithFile ({ "--all" }), ToolProcess::Mode::Terminal);
    ASSERT_TRUE (p.waitForOutput ("Update these 2 controllers? [y/N]", 30000)) << p.out() << p.err();
    EXPECT_NE (p.out().find ("Controller 1-2: firmware 1.00"), std::string::npos) << p.out();
    EXPECT_NE (p.out().find ("Controller 1-3: firmware 1.00"), std::string::npos) << p.out();
    const auto fileLine = p.out().find ("Update file ");
    ASSERT_NE (fileLine, std::string::npos) << p.out();
    EXPECT_EQ (p.out().find ("Update file ", fileLine + 1), std::string::npos) << p.out();
    p.type ("y\n");
    ASSERT_TRUE (p.waitForOutput ("block 2/5", kRunMs)) << p.out() << p.err();
    p.interrupt();
    ASSERT_TRUE (p.waitForError ("Press Ctrl-C again within 5 seconds", 5000)) << p.err();
    ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
    EXPECT_NE (p.out().find ("\033[2A"), std::string::npos) << "two lines redrawn in place";
    EXPECT_NE (p.out().find ("1-2        ["), std::string::npos);
    EXPECT_NE (p.out().find ("1-3        ["), std::string::npos);
    EXPECT_NE (p.out().find ("Summary: 2 of 2 controllers updated and verified"), std::string::npos) << p.out();
    for (int id : ids)
    {
        EXPECT_EQ (count (id, sim::RequestKind::UpdateStart), 1);
        EXPECT_EQ (counters (id).restarts, 1);
    }
}

// What a terminal shows of its output, row by row: split where the cursor
// goes back to the line's start or to a new line, the control sequences
// (cursor up, erase) left out.
namespace
{
std::vector<std::string> shownRows (const std::string& out)
{
    std::vector<std::string> rows (1);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] == '\033' && i + 1 < out.size() && out[i + 1] == '[')
            for (i += 2; i < out.size() && ! std::isalpha ((unsigned char) out[i]);)
                ++i;
        else if (out[i] == '\r' || out[i] == '\n')
            rows.emplace_back();
        else
            rows.back() += out[i];
    }
    return rows;
}
} // namespace

// A terminal narrower than a progress line: each is cut short of its width,
// so that redrawing in place never meets a line the terminal wrapped, for one
// controller's bar as for --all's line each.
TEST_F (UpdateToolTest, ProgressLinesFitANarrowTerminal)
{
    constexpr int kColumns = 40;
    const std::vector<std::string> runs[] = { { "--yes" }, { "--all", "--yes" } };
    for (const auto& args : runs)
    {
        SCOPED_TRACE (args.front());
        std::vector<int> ids { plug (std::to_string (2 + sims.size())) };
        if (args.front() == "--all")
            ids.push_back (plug (std::to_string (2 + sims.size())));
        ToolProcess p (toolWithFile (args), ToolProcess::Mode::Terminal, kColumns);
        ASSERT_EQ (p.wait (kRunMs), 0) << p.out() << p.err();
        size_t progressRows = 0;
        for (const auto& row : shownRows (p.out()))
            if (row.find ("] ") != std::string::npos && row.find ('%') != std::string::npos)
            {
                ++progressRows;
                EXPECT_LT (row.size(), (size_t) kColumns) << row;
            }
        EXPECT_GT (progressRows, 0u) << p.out();
        for (int id : ids)
            bus.unplug (id);
    }
}

// A second Ctrl-C within 5 s stops every controller's transfer, as closing
// the window does: none gets the end-of-update request. Whether the question
// was skipped (--yes) or answered on the terminal: each controller's own
// process then reads its next order afresh, and must still hear the stop.
struct SecondCtrlCCase
{
    const char* name;
    std::vector<std::string> args;
    ToolProcess::Mode mode;
    const char* answer; // typed at the question, when there is one
};

void PrintTo (const SecondCtrlCCase& c, std::ostream* os)
{
    *os << c.name;
}

class CtrlCTwiceDuringAll : public UpdateToolTest, public testing::WithParamInterface<SecondCtrlCCase> {};

TEST_P (CtrlCTwiceDuringAll, StopsEveryController)
{
    const int ids[] = { plug ("2", 0x20250101, "1.00", {}, 3), plug ("3", 0x20250101, "1.00", {}, 3) };
    ToolProcess p (toolWithFile (GetParam().args), GetParam().mode);
    if (*GetParam().answer != '\0')
    {
        ASSERT_TRUE (p.waitForError ("Update these 2 controllers? [y/N]", 30000)) << p.out() << p.err();
        p.type (GetParam().answer);
    }
    for (const char* location : { "1-2", "1-3" })
        ASSERT_TRUE (p.waitForOutput (std::string ("\"location\": \"") + location + "\", \"image\": 0, \"block\": 2", kRunMs))
            << p.out() << p.err();
    p.interrupt();
    ASSERT_TRUE (p.waitForError ("Press Ctrl-C again within 5 seconds", 5000)) << p.err();
    p.interrupt();
    ASSERT_EQ (p.wait (kRunMs), 130) << p.out() << p.err();
    EXPECT_TRUE (p.waitForOutputCount ("\"outcome\": \"interrupted\"", 2, 1000)) << p.out();
    for (int id : ids)
    {
        EXPECT_EQ (count (id, sim::RequestKind::EndOfUpdate), 0);
        EXPECT_EQ (counters (id).restarts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (UpdateToolTest, CtrlCTwiceDuringAll,
    testing::Values (SecondCtrlCCase { "Unasked", { "--all", "--yes", "--json" }, ToolProcess::Mode::Pipes, "" },
                     SecondCtrlCCase { "AnsweredOnTheTerminal", { "--all", "--json" }, ToolProcess::Mode::Terminal, "y\n" }),
    [] (const testing::TestParamInfo<SecondCtrlCCase>& info) { return std::string (info.param.name); });

// A worker that does not end when told to stop (here one that runs nothing:
// stopped by SIGSTOP while it waits for the answer) is given its time, then
// its process group is ended: Ctrl-C at the question still ends the command,
// on its summary, and the hung worker's controller is told as one whose
// process ended without a result.
TEST_F (UpdateToolTest, AllEndsAWorkerThatIgnoresItsStop)
{
    plug ("2");
    plug ("3");
    ::setenv ("QDX_WORKER_STOP_WAIT_MS", "500", 1);
    ToolProcess p (toolWithFile ({ "--all", "--json" }), ToolProcess::Mode::Terminal);
    ::unsetenv ("QDX_WORKER_STOP_WAIT_MS");
    ASSERT_TRUE (p.waitForError ("Update these 2 controllers? [y/N]", 30000)) << p.out() << p.err();
    const int hung = p.child ({ "--worker", "--device", "1-3" });
    ASSERT_GT (hung, 0);
    ASSERT_EQ (kill (hung, SIGSTOP), 0);
    p.interrupt();
    ASSERT_EQ (p.wait (kRunMs), 130) << p.out() << p.err();
    EXPECT_NE (kill (hung, 0), 0) << "the hung worker was ended";
    // On a terminal: the lines as written, whatever the terminal adds to them.
    EXPECT_NE (p.out().find ("\"location\": \"1-2\", \"outcome\": \"interrupted\""), std::string::npos) << p.out();
    EXPECT_NE (p.out().find ("\"location\": \"1-3\", \"outcome\": \"failed\", \"exit_status\": "
                             + std::to_string (128 + SIGKILL) + ", \"firmware\": null, "
                             "\"detail\": \"its update process ended without a result\""),
               std::string::npos) << p.out();
}
