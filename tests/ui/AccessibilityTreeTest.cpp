// The window as a screen reader finds it, walked through JUCE's own
// accessibility handlers (what UI Automation serves on Windows).
#include "support/MainComponentProbe.h"
#include "support/ShownWindow.h"
#include "support/StandaloneApp.h"
#include "lang/TxtLoader.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using juce::AccessibilityRole;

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
        window = showInWindow ("QDX-Vemo4", mc);
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->updFileValid() = kUpdFileValidated;
        probe->deviceVersion() = "1.01";
        probe->fileVersion() = "1.02";
        // JUCE gives a handler only to a component on a native window.
        ASSERT_NE (window->getWindowHandle(), nullptr) << "no native window";
        ASSERT_NE (window->getAccessibilityHandler(), nullptr);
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

    juce::AccessibilityHandler& root() { return *window->getAccessibilityHandler(); } // SetUp made sure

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

