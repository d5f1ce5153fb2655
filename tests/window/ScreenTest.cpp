/*
 * Tests the updater window's screens through the fixture: show() sets a status and lays out the
 * screen, probe exposes its controls and laid-out glyphs, and paintNow() returns a painted image.
 * The tests check the layout at two window sizes and the text, controls, warning icon and button
 * captions of each status. They also check the version screen, keyboard focus, the progress bar
 * colour, switching language, and that redrawing an unchanged status rebuilds nothing.
 */
#include "ScreenFixture.h"

namespace
{
// Only the pixel at (52, 60) decides, so a screen without the icon passes as long as that pixel
// misses any of the three channel bounds.
bool iconDrawn (const juce::Image& shot)
{
    // The middle of the warning triangle is yellow; the background is grey.
    const auto c = shot.getPixelAt (52, 60);
    return c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 100;
}
}

// The numbers follow the window: in 406 wide the combo is 406 - 2 * 20 = 366, OK sits at 406 - 20
// - 100 = 286 and Cancel 110 to its left at 176.
TEST_F (ScreenTest, LayoutAtTheWindowsSize)
{
    EXPECT_EQ (mc->getBounds().getWidth(), 406);
    EXPECT_EQ (mc->getBounds().getHeight(), 154);
    show (UPD_IDLE);
    EXPECT_EQ (probe->combo().getBounds(), juce::Rectangle<int> (20, 74, 366, 20));
    EXPECT_EQ (probe->progressBar().getBounds(), juce::Rectangle<int> (20, 74, 366, 20));
    EXPECT_EQ (probe->okButton().getBounds(), juce::Rectangle<int> (286, 114, 100, 20));
    EXPECT_EQ (probe->cancelButton().getBounds(), juce::Rectangle<int> (176, 114, 100, 20));
    // With no OK button on the complete screen, Cancel takes OK's place at 286.
    show (UPD_COMPLETE);
    EXPECT_EQ (probe->cancelButton().getBounds(), juce::Rectangle<int> (286, 114, 100, 20));

    // Shrinking by 2 by 28 moves the right-hand buttons left by 2 (284, 174) and the combo and
    // buttons up by 28 (74 to 46, 114 to 86).
    mc->setSize (404, 126);
    show (UPD_IDLE);
    EXPECT_EQ (probe->combo().getBounds(), juce::Rectangle<int> (20, 46, 364, 20));
    EXPECT_EQ (probe->okButton().getBounds(), juce::Rectangle<int> (284, 86, 100, 20));
    EXPECT_EQ (probe->cancelButton().getBounds(), juce::Rectangle<int> (174, 86, 100, 20));
}

// One expected screen per status, checked row by row in EveryStatusHasItsScreen.
struct ScreenCase
{
    int status;
    const char* text;      // the glyphs laid out, "" for none
    // Whether the combo and the progress bar are visible and whether iconDrawn finds the icon in
    // the painted image.
    bool combo, bar, icon;
    const char* ok;        // caption, nullptr when hidden
    const char* cancel;
    // Checked only when cancel has a caption; 0 in the rows without one.
    int cancelX;
};

namespace
{
// The 0xE08 row expects no text at all but still the icon and a Close button.
const ScreenCase screens[] = {
    { UPD_IDLE, "Language Selections\n\nPlease select a language.", true, false, false, "OK", "Cancel", 176 },
    { UPD_BLOCK_BEGIN, "Updating your QDX-Vemo4 firmware.\n\nPlease wait for a few moments until the update process is complete.", false, true, false, nullptr, nullptr, 0 },
    { UPD_BLOCK_POLL, "Updating your QDX-Vemo4 firmware.\n\nPlease wait for a few moments until the update process is complete.", false, true, false, nullptr, nullptr, 0 },
    { UPD_COMPLETE, "The update of your version of the QDX-Vemo4 firmware is now complete.", false, false, false, nullptr, "OK", 286 },
    { 0xE21, "Your QDX-Vemo4 is not connected.\n\nError ID:\t0x0E21", false, false, true, nullptr, "Close", 286 },
    { 0xE22, "An error has occurred.\nIt was not possible to update the program.\n\nError ID:\t0x0E22", false, false, true, nullptr, "Close", 286 },
    { 0xE05, "There is an error in the update file.\n\nError ID:\t0x0E05", false, false, true, nullptr, "Close", 286 },
    { 0xE06, "There is an error in the update file.\n\nError ID:\t0x0E06", false, false, true, nullptr, "Close", 286 },
    { 0xE37, "An error has occurred.\nIt was not possible to update the program.\n\nError ID:\t0x0E37", false, false, true, nullptr, "Close", 286 },
    { 0xE11, "An error has occurred.\nIt was not possible to update the program.\n\nError ID:\t0x0E11", false, false, true, nullptr, "Close", 286 },
    { 0xE41, "An error has occurred.\nIt was not possible to update the program.\n\nError ID:\t0x0E41", false, false, true, nullptr, "Close", 286 },
    { 0xE08, "", false, false, true, nullptr, "Close", 286 },
};

// Shown with this caption, or hidden when there is none.
void expectCaption (const juce::Button& button, const char* caption)
{
    // A null caption means the button must be hidden, so its text is then not compared.
    EXPECT_EQ (button.isVisible(), caption != nullptr);
    if (caption != nullptr)
    {
        EXPECT_EQ (button.getButtonText(), caption);
    }
}
} // namespace

TEST_F (ScreenTest, EveryStatusHasItsScreen)
{
    for (const auto& c : screens)
    {
        // The status in hex tells which row a failure belongs to.
        SCOPED_TRACE (juce::String::toHexString (c.status).toStdString());
        show (c.status);
        const auto shot = paintNow();
        // Spaces are removed on both sides, so the text matches however its spaces come out as
        // glyphs.
        EXPECT_EQ (probe->glyphText().removeCharacters (" "), juce::String (c.text).removeCharacters (" "));
        EXPECT_EQ (probe->combo().isVisible(), c.combo);
        EXPECT_EQ (probe->progressBar().isVisible(), c.bar);
        EXPECT_EQ (iconDrawn (shot), c.icon);
        expectCaption (probe->okButton(), c.ok);
        expectCaption (probe->cancelButton(), c.cancel);
        if (c.cancel != nullptr)
        {
            EXPECT_EQ (probe->cancelButton().getX(), c.cancelX);
        }
        EXPECT_EQ (window->getName(), "Updater Program");
    }
}

TEST_F (ScreenTest, VersionScreenAndTheScreensThatKeepItsButtons)
{
    // updFileValid of 8 makes UPD_READY show the version screen; with 0 it shows no text.
    probe->updFileValid() = 8;
    probe->deviceVersion() = "1.01";
    probe->fileVersion() = "1.2";
    show (UPD_READY);
    // The file version "1.2" is expected as "Ver. 1.02", and the first sentence runs straight into
    // "Current Version" with no break.
    EXPECT_EQ (probe->glyphText(), "Updates the version of your QDX-Vemo4 firmware.Current Version: Ver. 1.01\nUpdate Version: Ver. 1.02");
    EXPECT_EQ (probe->okButton().getButtonText(), "Start");
    EXPECT_EQ (probe->cancelButton().getButtonText(), "Close");
    EXPECT_EQ (probe->okButton().getX(), 286);

    // UPD_START and the unknown status 0x1234 both keep the Start button from the version screen,
    // with no text and no icon.
    for (int keeps : { (int) UPD_START, 0x1234 })
    {
        show (keeps);
        EXPECT_EQ (probe->glyphText(), "");
        EXPECT_TRUE (probe->okButton().isVisible());
        EXPECT_EQ (probe->okButton().getButtonText(), "Start");
        EXPECT_FALSE (iconDrawn (paintNow()));
    }
}

TEST_F (ScreenTest, VersionScreenWithoutTheControllersVersionOrAValidFile)
{
    probe->updFileValid() = 8;
    probe->deviceVersion() = "";
    probe->fileVersion() = "1.2";
    show (UPD_READY);
    // An empty device version still gives a line, with only ".00" after "Ver. ".
    EXPECT_TRUE (probe->glyphText().contains ("Current Version: Ver. .00"));
    probe->updFileValid() = 0;
    show (UPD_READY);
    EXPECT_EQ (probe->glyphText(), "");
}

TEST_F (ScreenTest, SecondBlockStartsBelowTheHeading)
{
    show (UPD_IDLE);
    const auto& glyphs = probe->glyphs();
    const auto text = probe->glyphText();
    const int at = text.indexOf ("Please");
    ASSERT_GE (at, 0);
    // The box of the single glyph that starts "Please", the first letter of the second block.
    const auto first = glyphs.getBoundingBox (at, 1, true);
    EXPECT_NEAR (first.getX(), 40.0f, 1.0f);
    EXPECT_NEAR (first.getY(), 46.0f, 1.0f);
}

TEST_F (ScreenTest, ProgressBarColourFollowsTheImages)
{
    auto colour = [this] { return probe->progressBar().findColour (juce::ProgressBar::backgroundColourId); };
    // Image kind 0 gives the pink bar; kind 1 keeps it only while the main firmware is part of the
    // update, and otherwise the bar turns almost black.
    probe->setCurUpdKind (0);
    show (UPD_BLOCK_SUM);
    EXPECT_EQ (colour(), juce::Colour (250, 50, 200));
    probe->setCurUpdKind (1);
    probe->setMainFwIncluded (true);
    show (UPD_BLOCK_BEGIN);
    EXPECT_EQ (colour(), juce::Colour (250, 50, 200)) << "stays while the update included image 0";
    probe->setMainFwIncluded (false);
    show (UPD_BLOCK_BEGIN);
    EXPECT_EQ (colour(), juce::Colour (8, 8, 8));
}

TEST_F (ScreenTest, FocusFollowsTheStatus)
{
    struct Case { int status; AlineButton* focused; };
    const Case cases[] = {
        { UPD_IDLE, &probe->okButton() }, { UPD_READY, &probe->okButton() },
        { UPD_COMPLETE, &probe->cancelButton() }, { 0xE36, &probe->cancelButton() },
    };
    for (const auto& c : cases)
    {
        // Focus is cleared before each case so that one left over from the previous status cannot
        // pass the check.
        mc->unfocusAllComponents();
        probe->updFileValid() = 8;
        show (c.status);
        EXPECT_TRUE (c.focused->hasKeyboardFocus (true)) << std::hex << c.status;
    }
    // UPD_START focuses neither button.
    mc->unfocusAllComponents();
    show (UPD_START);
    EXPECT_FALSE (probe->okButton().hasKeyboardFocus (true));
    EXPECT_FALSE (probe->cancelButton().hasKeyboardFocus (true));
}

// The transfer screen shows no button, so the focus falls back to the window.
// The screen that ends the transfer arrives through the update thread's
// redraw; a Return pressed right after it, before the window has painted,
// must find the screen's button focused.
TEST_F (ScreenTest, ScreenAfterTheTransferHasItsButtonFocusedBeforeAnyPaint)
{
    struct Case { int from, to; };
    const Case cases[] = {
        { UPD_BLOCK_DATA, ERR_DEVICE_REMOVED }, { UPD_BLOCK_POLL, ERR_NO_RESPONSE },
        { UPD_BLOCK_POLL, UPD_COMPLETE },       { UPD_START, ERR_DEVICE_REMOVED },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.from) + " -> " + juce::String::toHexString (c.to));
        probe->updFileValid() = 8;
        // Starting from the version screen means both buttons have existed before the transfer
        // screen hides them.
        show (UPD_READY);
        show (c.from);
        // The status is set directly and only asyncRedraw runs, so the focus has to come from the
        // redraw itself and not from a paint.
        probe->status() = c.to;
        probe->asyncRedraw(); // no paint follows
        EXPECT_TRUE (probe->cancelButton().hasKeyboardFocus (true));
    }
}

TEST_F (ScreenTest, LanguageSwitchChangesEverythingAtOnce)
{
    show (UPD_IDLE);
    // The combo's item ids are the language index plus one; the synchronous notification makes the
    // switch finish before the checks below.
    probe->combo().setSelectedId (LANG_JA + 1, juce::sendNotificationSync);
    auto* loader = TxtLoader::getInstance();
    EXPECT_EQ (loader->m_langId, LANG_JA);
    EXPECT_EQ (window->getName(), loader->getString (SID_STR_0000));
    EXPECT_NE (window->getName(), "Updater Program");
    EXPECT_EQ (probe->okButton().getButtonText(), loader->getString (SID_STR_0001));
    EXPECT_EQ (probe->cancelButton().getButtonText(), loader->getString (SID_STR_0003));
    EXPECT_TRUE (probe->glyphText().startsWith (loader->getString (SID_STR_0005)));

    // The error ID line stays the same in every language.
    show (0xE37); // a later screen keeps the language, with the same error line
    EXPECT_TRUE (probe->glyphText().startsWith (loader->getString (SID_STR_0015)));
    EXPECT_TRUE (probe->glyphText().endsWith ("Error ID:\t0x0E37"));
}

TEST_F (ScreenTest, RepeatedRedrawOfTheSameScreenRebuildsNothing)
{
    show (UPD_READY);
    // Clearing the glyphs marks the layout: a redraw that laid the text out again would leave
    // glyphs behind.
    probe->glyphs().clear(); // a rebuild would lay the text out again
    probe->asyncRedraw();
    EXPECT_EQ (probe->glyphs().getNumGlyphs(), 0);

    // A different status must be laid out again, so glyphs return.
    probe->status() = UPD_BLOCK_DATA;
    probe->asyncRedraw();
    EXPECT_GT (probe->glyphs().getNumGlyphs(), 0) << "a new status is drawn";
}
