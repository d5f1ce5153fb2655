// What a screen reader is told without asking (ScreenAnnouncer): its rules,
// and what it hears of whole updates against a controller in the test's own
// process. No window is needed, so this runs wherever the program is built,
// Windows under Wine included.
#include "support/InProcessPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/PlannedFault.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "lang/Table.h"

#include <gtest/gtest.h>
#include <vector>

using Priority = ScreenAnnouncer::Priority;

namespace
{
struct Told
{
    juce::String text;
    Priority priority;
    bool operator== (const Told& o) const { return text == o.text && priority == o.priority; }
};

void PrintTo (const Told& t, std::ostream* os)
{
    *os << "\"" << t.text.toStdString() << "\" " << (int) t.priority;
}

ScreenAnnouncer::Sink into (std::vector<Told>& told)
{
    return [&told] (const juce::String& text, Priority p) { told.push_back ({ text, p }); };
}
} // namespace

// The stages are told once each, however often their screen is redrawn, and
// the bar's moves at most at each quarter.
TEST (ScreenAnnouncerTest, TellsEachStageOnceAndTheTransferByQuarters)
{
    std::vector<Told> told;
    ScreenAnnouncer a;
    a.setSink (into (told));
    a.screenShown (UPD_IDLE, "choose");
    a.screenShown (UPD_READY, "versions");
    a.screenShown (UPD_READY, "versions");
    a.screenShown (UPD_START, "");
    a.progressShown (0.3); // not yet in the transfer
    for (int status = UPD_BLOCK_BEGIN; status <= UPD_BLOCK_POLL; ++status)
        a.screenShown (status, "transfer");
    for (int i = 0; i <= 1000; ++i)
        a.progressShown (i / 1000.0);
    a.screenShown (UPD_COMPLETE, "complete");
    a.progressShown (1.0);
    const std::vector<Told> expected { { "versions", Priority::medium }, { "transfer", Priority::medium },
                                       { "25%", Priority::medium }, { "50%", Priority::medium },
                                       { "75%", Priority::medium }, { "complete", Priority::medium } };
    EXPECT_EQ (told, expected);
}

TEST (ScreenAnnouncerTest, JumpTellsTheLastQuarterAndErrorsGoFirst)
{
    std::vector<Told> told;
    ScreenAnnouncer a;
    a.setSink (into (told));
    a.screenShown (UPD_BLOCK_DATA, "transfer");
    a.progressShown (0.1);
    a.progressShown (0.8);
    a.progressShown (0.9);
    a.screenShown (ERR_DEVICE_REMOVED, "removed");
    a.screenShown (ERR_DEVICE_REMOVED, "removed");
    a.progressShown (0.95);
    const std::vector<Told> expected { { "transfer", Priority::medium }, { "75%", Priority::medium },
                                       { "removed", Priority::high } };
    EXPECT_EQ (told, expected);
}

namespace
{
struct UpdateCase
{
    const char* name;
    bool plugged;
    const char* fault; // "" for none
    std::vector<Told> told; // besides the quarters of the transfer
};

void PrintTo (const UpdateCase& c, std::ostream* os) { *os << c.name; }

const Told kVersions { "Updates the version of your QDX-Vemo4 firmware.\nCurrent Version: Ver. 1.00\nUpdate Version: Ver. 1.23",
                       Priority::medium };
const Told kTransfer { "Updating your QDX-Vemo4 firmware.\nPlease wait for a few moments until the update process is complete.",
                       Priority::medium };

const UpdateCase kUpdates[] = {
    { "Completes", true, "", { kVersions, kTransfer,
                               { "The update of your version of the QDX-Vemo4 firmware is now complete.", Priority::medium } } },
    { "Refused", true, "checksum#2:refuse=2",
      { kVersions, kTransfer,
        { "An error has occurred.\nIt was not possible to update the program.\nError ID: 0x0E33", Priority::high } } },
    { "NotConnected", false, "", { { "Your QDX-Vemo4 is not connected.\nError ID: 0x0E21", Priority::high } } },
};
} // namespace

// A whole update against a controller in the test's own process, in
// English, as the announcer hands it to the screen reader.
class AnnouncedUpdateTest : public ::testing::TestWithParam<UpdateCase>
{
protected:
    sim::Simulator device; // outlives the bus, which outlives the device link
    InProcessBus bus;
    TempDir folder;
    std::vector<Told> told;
};

TEST_P (AnnouncedUpdateTest, TellsTheExpectedFewInOrder)
{
    const UpdateCase& c = GetParam();
    const Bytes file = validUpdBytes (5);
    ASSERT_TRUE (folder.file ("qdxvemo4__v123.bin").replaceWithData (file.data(), file.size()));
    sim::Fault fault;
    if (c.plugged)
    {
        device.setDateAndVersion (kValidFileDate, "1.00"); // the file's date: the main firmware is skipped
        bus.plugController (device);
        if (*c.fault != '\0')
        {
            ASSERT_TRUE (parsedFault (c.fault, fault));
            device.faults().add (fault);
        }
    }
    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.combo().setSelectedId (LANG_EN + 1, juce::sendNotificationSync);
    probe.setUpdFileDirectory (folder.dir());
    probe.announcer().setSink (into (told));

    probe.pressMainButton();
    if (c.plugged)
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! told.empty(); }, 30000));
        probe.pressMainButton();
    }
    ASSERT_TRUE (pumpUntil ([&] { return ! mc.isThreadRunning() && probe.status() != UPD_READY; }, 60000));
    pumpUntil ([] { return false; }, 200); // the last screen's redraw, and anything told late

    std::vector<Told> stages;
    int lastQuarter = 0;
    for (const auto& t : told)
    {
        if (! t.text.endsWith ("%"))
        {
            stages.push_back (t);
            continue;
        }
        EXPECT_EQ (stages.size(), 2u) << "a quarter outside the transfer: " << t.text;
        const int quarter = t.text.getIntValue() / 25;
        EXPECT_TRUE (t.text.getIntValue() % 25 == 0 && quarter > lastQuarter && quarter < 4) << t.text;
        lastQuarter = quarter;
    }
    EXPECT_EQ (stages, c.told);
}

INSTANTIATE_TEST_SUITE_P (Updates, AnnouncedUpdateTest, ::testing::ValuesIn (kUpdates),
                          [] (const auto& info) { return std::string (info.param.name); });
