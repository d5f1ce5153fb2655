// The window as a screen reader finds it, walked through JUCE's own
// accessibility handlers (what UI Automation serves on Windows), and what it
// is told during an update.
#include "support/InProcessPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/PlannedFault.h"
#include "support/StandaloneApp.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "lang/TxtLoader.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using juce::AccessibilityRole;
using Priority = ScreenAnnouncer::Priority;

namespace
{
// One element of the tree as a reader gets it.
struct Element
{
    AccessibilityRole role;
    juce::String title, value;
};

std::vector<Element> childrenOf (juce::AccessibilityHandler& parent)
{
    std::vector<Element> out;
    for (auto* child : parent.getChildren())
    {
        auto* value = child->getValueInterface();
        out.push_back ({ child->getRole(), child->getTitle(), value != nullptr ? value->getCurrentValueAsString() : "" });
    }
    return out;
}

// Text without its blanks: the layout may drop a space where it wraps a
// line, and the lines' breaks are not words.
juce::String words (const juce::String& text)
{
    return text.removeCharacters (" \t\n");
}

const juce::String& in (const StrRes::Table& table, int lang) { return table[lang]; }

// The controls after the lines, in order: their role and the table of their
// title (nullptr: the bar, which has none).
struct Control
{
    AccessibilityRole role;
    const StrRes::Table* title;
};

struct TreeCase
{
    int status;
    std::vector<Control> controls;
};

const TreeCase kTrees[] = {
    { UPD_IDLE, { { AccessibilityRole::comboBox, &StrRes::STR_0005 }, { AccessibilityRole::button, &StrRes::STR_0001 },
                  { AccessibilityRole::button, &StrRes::STR_0003 } } },
    { UPD_READY, { { AccessibilityRole::button, &StrRes::STR_0002 }, { AccessibilityRole::button, &StrRes::STR_0004 } } },
    { UPD_BLOCK_DATA, { { AccessibilityRole::progressBar, nullptr } } },
    { UPD_COMPLETE, { { AccessibilityRole::button, &StrRes::STR_0001 } } },
    { ERR_NOT_CONNECTED, { { AccessibilityRole::button, &StrRes::STR_0004 } } },
    { ERR_FILE_CRC, { { AccessibilityRole::button, &StrRes::STR_0004 } } },
    { ERR_NO_RESPONSE, { { AccessibilityRole::button, &StrRes::STR_0004 } } },
};

const int kLanguages[] = { LANG_EN, LANG_JA, LANG_RU };
} // namespace

// The main component in a real window, as the application shows it: JUCE
// builds the tree only for components on the desktop.
class AccessibilityTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow> ("QDX-Vemo4", juce::Colour (234, 234, 234), 0, true);
        mc = new MainComponent();
        mc->setSize (404, 126);
        window->setContentOwned (mc, true);
        window->centreWithSize (406, 154);
        window->setUsingNativeTitleBar (true);
        window->setVisible (true);
        window->toFront (true);
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->updFileValid() = kUpdFileValidated;
        probe->deviceVersion() = "1.01";
        probe->fileVersion() = "1.02";
    }

    void TearDown() override
    {
        probe.reset();
        window.reset();
    }

    void choose (int lang)
    {
        probe->combo().setSelectedId (lang + 1, juce::sendNotificationSync);
        ASSERT_EQ (TxtLoader::getInstance()->m_langId, lang);
    }

    void show (int status)
    {
        probe->status() = status;
        probe->updateDrawing();
        mc->createComponentSnapshot (mc->getLocalBounds()); // a paint, which places the focus as the window's would
    }

    juce::AccessibilityHandler& root()
    {
        auto* handler = window->getAccessibilityHandler();
        EXPECT_NE (handler, nullptr);
        return *handler;
    }

    juce::AccessibilityHandler* handlerOf (juce::Component& c) { return c.getAccessibilityHandler(); }

    std::unique_ptr<juce::DocumentWindow> window;
    MainComponent* mc = nullptr;
    std::unique_ptr<MainComponentProbe> probe;
};

// Each screen in three languages: the window named by its title, then the
// painted lines as static text in reading order, then the controls with
// their captions, the list's choice and the bar's percentage.
TEST_F (AccessibilityTreeTest, EveryScreenReadsAsItIsPainted)
{
    for (const int lang : kLanguages)
    {
        ASSERT_NO_FATAL_FAILURE (choose (lang));
        for (const auto& c : kTrees)
        {
            SCOPED_TRACE ("language " + juce::String (lang) + ", status 0x" + juce::String::toHexString (c.status));
            show (c.status);
            EXPECT_EQ (root().getRole(), AccessibilityRole::window);
            EXPECT_EQ (root().getTitle(), in (StrRes::STR_0000, lang));

            // The lines, then the controls: every painted word in its place.
            const auto tree = childrenOf (root());
            ASSERT_GT (tree.size(), c.controls.size());
            const size_t lines = tree.size() - c.controls.size();
            juce::String read;
            for (size_t i = 0; i < lines; ++i)
            {
                EXPECT_EQ (tree[i].role, AccessibilityRole::staticText) << i;
                read += tree[i].title;
            }
            EXPECT_EQ (words (read), words (probe->glyphText()));
            for (size_t i = 0; i < c.controls.size(); ++i)
            {
                const auto& e = tree[lines + i];
                EXPECT_EQ (e.role, c.controls[i].role) << i;
                EXPECT_EQ (e.title, c.controls[i].title != nullptr ? in (*c.controls[i].title, lang) : "") << i;
            }
            if (c.status == UPD_IDLE)
            {
                EXPECT_EQ (tree[lines].value, in (StrRes::LANGUAGE_SELECTION, lang));
            }
        }
    }
}

// The words themselves, where a reader needs them whole: the versions with
// the model, and the error ID read as it is written.
TEST_F (AccessibilityTreeTest, VersionsAndErrorIdAreReadInPlace)
{
    struct Case
    {
        int status;
        std::vector<juce::String> lines;
    };
    const Case cases[] = {
        { UPD_READY, { "Updates the version of your QDX-Vemo4 firmware.", "Current Version: Ver. 1.01", "Update Version: Ver. 1.02" } },
        { ERR_NO_RESPONSE, { "An error has occurred.", "It was not possible to update the program.", "Error ID: 0x0E36" } },
        { ERR_NOT_CONNECTED, { "Your QDX-Vemo4 is not connected.", "Error ID: 0x0E21" } },
    };
    ASSERT_NO_FATAL_FAILURE (choose (LANG_EN));
    for (const auto& c : cases)
    {
        show (c.status);
        std::vector<juce::String> lines;
        for (const auto& e : childrenOf (root()))
            if (e.role == AccessibilityRole::staticText)
                lines.push_back (e.title);
        EXPECT_EQ (lines, c.lines);
    }
}

// The same handlers, asked again after each switch, name the buttons, the
// list and the window in the new language.
TEST_F (AccessibilityTreeTest, TitlesFollowALanguageChange)
{
    show (UPD_IDLE);
    auto* ok = handlerOf (probe->okButton());
    auto* cancel = handlerOf (probe->cancelButton());
    auto* list = handlerOf (probe->combo());
    ASSERT_TRUE (ok != nullptr && cancel != nullptr && list != nullptr);
    for (const int lang : kLanguages)
    {
        ASSERT_NO_FATAL_FAILURE (choose (lang));
        EXPECT_EQ (ok->getTitle(), in (StrRes::STR_0001, lang));
        EXPECT_EQ (cancel->getTitle(), in (StrRes::STR_0003, lang));
        EXPECT_EQ (list->getTitle(), in (StrRes::STR_0005, lang));
        EXPECT_EQ (list->getValueInterface()->getCurrentValueAsString(), in (StrRes::LANGUAGE_SELECTION, lang));
        EXPECT_EQ (root().getTitle(), in (StrRes::STR_0000, lang));
    }
}

// The focus a reader reports is the keyboard's: the button Return presses.
TEST_F (AccessibilityTreeTest, FocusedElementIsTheButtonReturnPresses)
{
    struct Case
    {
        int status;
        AlineButton* focused;
    };
    const Case cases[] = { { UPD_IDLE, &probe->okButton() }, { UPD_READY, &probe->okButton() },
                           { UPD_COMPLETE, &probe->cancelButton() }, { ERR_FILE_CRC, &probe->cancelButton() } };
    for (const auto& c : cases)
    {
        mc->unfocusAllComponents();
        show (c.status);
        EXPECT_TRUE (c.focused->hasKeyboardFocus (true)) << std::hex << c.status;
        EXPECT_EQ (root().getChildFocus(), handlerOf (*c.focused)) << std::hex << c.status;
    }
}

// The bar's value is the percentage it paints, a range of 0 to 100.
TEST_F (AccessibilityTreeTest, ProgressValueFollowsTheTransfer)
{
    show (UPD_BLOCK_BEGIN);
    auto* bar = handlerOf (probe->progressBar());
    ASSERT_NE (bar, nullptr);
    auto* value = bar->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getRange().getMinimumValue(), 0.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 100.0);
    const struct { double progress; double percent; const char* text; } steps[] = {
        { 0.0, 0, "0%" }, { 0.254, 25, "25%" }, { 0.5, 50, "50%" }, { 0.996, 100, "100%" }, { 1.0, 100, "100%" },
    };
    for (const auto& s : steps)
    {
        probe->setProgress (s.progress);
        probe->asyncRedraw(); // hands the update thread's progress to the bar
        EXPECT_EQ (value->getCurrentValue(), s.percent) << s.progress;
        EXPECT_EQ (value->getCurrentValueAsString(), s.text) << s.progress;
    }
    show (UPD_COMPLETE);
    for (const auto& e : childrenOf (root()))
        EXPECT_NE (e.role, AccessibilityRole::progressBar) << "the bar stays in the tree after the transfer";
}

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
