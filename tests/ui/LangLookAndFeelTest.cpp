/*
 * Checks the popup-menu and combo-box drawing of LangLookAndFeel by painting single items into
 * off-screen images. drawItem renders one menu item through a FontRecorder, which notes the font
 * in force for each glyph, and the tests compare those fonts with the platform font table or
 * inspect pixels. A language name must be drawn in its own language's font whatever locale the
 * TxtLoader singleton is set to, while other text uses the popup-menu font. Each test gets a new
 * loader from the fixture, so setLocale calls do not carry over between tests.
 */
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "lang/TxtLoader.h"
#include "lang/StrRes.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
// Draws into an image like the window does, and notes the font of every
// glyph drawn: what the user would see the text written in.
class FontRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FontRecorder (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    // Called once per glyph, so fonts ends with one entry per drawn glyph, in drawing order; the
    // base call still paints it so pixels can be checked as well.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        fonts.add (getFont());
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    juce::Array<juce::Font> fonts;
};

struct DrawnItem
{
    juce::Image image;
    juce::Array<juce::Font> fonts;
};

struct ItemState
{
    bool separator = false, highlighted = false, ticked = false;
    juce::String shortcut;
};

DrawnItem drawItem (LangLookAndFeel& lnf, const juce::String& text, int height, ItemState s = {})
{
    // A cleared ARGB image 240 wide: whatever the item does not paint stays at alpha 0, which the
    // pixel tests rely on.
    DrawnItem drawn { juce::Image (juce::Image::ARGB, 240, height, true), {} };
    FontRecorder recorder (drawn.image);
    juce::Graphics g (recorder);
    // After the bounds come separator, active (always true here), highlighted, ticked, no submenu,
    // then text, shortcut, and no icon or text colour.
    lnf.drawPopupMenuItem (g, { 0, 0, 240, height }, s.separator, true, s.highlighted, s.ticked, false,
                           text, s.shortcut, nullptr, nullptr);
    drawn.fonts = recorder.fonts;
    return drawn;
}

// Every glyph drawn in one typeface and height.
::testing::AssertionResult allGlyphsIn (const DrawnItem& item, const juce::String& typeface, float height)
{
    // An empty font list fails, so an item that draws nothing cannot pass by default.
    if (item.fonts.isEmpty())
        return ::testing::AssertionFailure() << "no glyph drawn";

    // Heights are compared within 0.01 because expected ones such as 20 / 1.3 are not exact in
    // float.
    for (const auto& f : item.fonts)
        if (f.getTypefaceName() != typeface || std::abs (f.getHeight() - height) > 0.01f)
            return ::testing::AssertionFailure() << "glyph in " << f.getTypefaceName() << " at " << f.getHeight()
                                                 << ", expected " << typeface << " at " << height;

    return ::testing::AssertionSuccess();
}

// The loader lives as long as in the application; the fixture gives it a language.
class LangLookAndFeelTest : public ::testing::Test
{
protected:
    // A new loader for each test; the fixture's lnf is constructed before SetUp runs.
    void SetUp() override { TxtLoader::createInstance(); }
    void TearDown() override { TxtLoader::releaseInstance(); }

    LangLookAndFeel lnf;
};
} // namespace

TEST_F (LangLookAndFeelTest, EachLanguageNameInItsOwnFontWhateverTheCurrentLanguage)
{
    const auto& fonts = StrRes::platformFontTable();

    // Three current locales cover a Latin, a Japanese and a Cyrillic interface; under each, every
    // one of the LANG_MAX names must keep its own font, fonts[c], at height 17 in a 24-pixel row.
    for (const auto current : { LANG_EN, LANG_JA, LANG_RU })
    {
        TxtLoader::getInstance()->setLocale (current);

        for (int c = 0; c < LANG_MAX; ++c)
            EXPECT_TRUE (allGlyphsIn (drawItem (lnf, StrRes::LANGUAGE_SELECTION[c], 24), fonts[c], 17.0f))
                << StrRes::LANGUAGE_SELECTION[c] << " while showing language " << current;
    }
}

TEST_F (LangLookAndFeelTest, LowItemsShrinkTheFontAndOtherTextsUseTheMenuFont)
{
    const auto& fonts = StrRes::platformFontTable();
    // The expectations fit the smaller of 17 and height / 1.3: a 20-pixel row gives 15.4, a
    // 22-pixel row 16.9, while 24 / 1.3 = 18.5 stays at 17.
    EXPECT_TRUE (allGlyphsIn (drawItem (lnf, StrRes::LANGUAGE_SELECTION[LANG_KO], 20), fonts[LANG_KO], 20.0f / 1.3f));
    EXPECT_TRUE (allGlyphsIn (drawItem (lnf, StrRes::LANGUAGE_SELECTION[LANG_DE], 22), fonts[LANG_DE], 22.0f / 1.3f));

    // Not a language name (the comparison is exact and case-sensitive).
    const auto menuFont = lnf.getPopupMenuFont();
    // Lower case and a trailing space each break the exact match with a language name.
    for (const auto* text : { "Other", "english", "English " })
        EXPECT_TRUE (allGlyphsIn (drawItem (lnf, text, 24), menuFont.getTypefaceName(), 17.0f)) << text;
}

TEST_F (LangLookAndFeelTest, HighlightFillsDarkBlueAndTickMarksTheItem)
{
    const auto plain = drawItem (lnf, "English", 24);
    const auto highlighted = drawItem (lnf, "English", 24, { false, true, false, {} });
    const auto ticked = drawItem (lnf, "English", 24, { false, false, true, {} });

    // (200, 12) lies past the text, so it is transparent in the plain item and only the fill can
    // colour it in the highlighted one; tolerance 0 demands exactly opaque (0, 0, 64).
    EXPECT_EQ (plain.image.getPixelAt (200, 12).getAlpha(), 0);
    EXPECT_TRUE (pixelNear (highlighted.image, 200, 12, juce::Colour (0, 0, 64), 0));
    EXPECT_EQ (highlighted.image.getPixelAt (0, 0).getAlpha(), 0); // reduced by one on every side

    // The tick goes in the icon column on the left (22 × 22 less 3 each side).
    const auto inkInIconColumn = [] (const juce::Image& image)
    {
        // Scans the 16 × 16 square from 4 to 19 each way, inside the icon column.
        for (int y = 4; y < 20; ++y)
            for (int x = 4; x < 20; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    };
    EXPECT_FALSE (inkInIconColumn (plain.image));
    EXPECT_TRUE (inkInIconColumn (ticked.image));
}

TEST_F (LangLookAndFeelTest, SeparatorIsADarkAndALightLine)
{
    // A 10-pixel separator with empty text: the lines are expected on rows 4 and 5, alpha 0x33
    // then 0x66, with rows 3 and 6 left empty.
    const auto drawn = drawItem (lnf, {}, 10, { true, false, false, {} });

    EXPECT_EQ (drawn.image.getPixelAt (50, 4).getAlpha(), 0x33);
    EXPECT_EQ (drawn.image.getPixelAt (50, 5).getAlpha(), 0x66);
    EXPECT_EQ (drawn.image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (drawn.image.getPixelAt (50, 6).getAlpha(), 0);
    EXPECT_EQ (drawn.image.getPixelAt (4, 4).getAlpha(), 0); // 5 pixels in from each side
    EXPECT_TRUE (drawn.fonts.isEmpty());
}

TEST_F (LangLookAndFeelTest, ShortcutTextIsSmallerAndNarrower)
{
    const auto drawn = drawItem (lnf, "English", 24, { false, false, false, "F1" });

    int small = 0;
    // Shortcut glyphs are told apart by height 17 × 0.75 = 12.75 and horizontal scale 0.95; the
    // item text's glyphs at 17 do not count.
    for (const auto& f : drawn.fonts)
        if (std::abs (f.getHeight() - 17.0f * 0.75f) < 0.01f && std::abs (f.getHorizontalScale() - 0.95f) < 0.001f)
            ++small;
    EXPECT_EQ (small, 2); // "F" and "1"
}

TEST_F (LangLookAndFeelTest, ComboBoxTextFollowsTheSelectedLanguage)
{
    juce::ComboBox box ("langs");
    box.setSize (200, 20);
    for (int c = 0; c < LANG_MAX; ++c)
        box.addItem (StrRes::LANGUAGE_SELECTION[c], c + 1);

    // The expected heights fit the smaller of 15 and 0.85 × box height: 20 gives 17, capped to 15,
    // and 10 gives 8.5.
    const struct { LangIdTable_t lang; int height; float expected; } cases[] = {
        { LANG_KO, 20, 15.0f }, { LANG_JA, 20, 15.0f }, { LANG_EN, 20, 15.0f }, { LANG_RU, 10, 8.5f },
    };

    for (const auto& c : cases)
    {
        box.setSize (200, c.height);
        // Item ids are language index + 1, as added above, since id 0 means no selection in a
        // ComboBox.
        box.setSelectedId (c.lang + 1, juce::dontSendNotification);
        const auto font = lnf.getComboBoxFont (box);
        EXPECT_EQ (font.getTypefaceName(), TxtLoader::getInstance()->getFont (c.lang)) << c.lang;
        EXPECT_FLOAT_EQ (font.getHeight(), c.expected) << c.lang;
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }

    box.setSelectedId (0, juce::dontSendNotification); // nothing chosen: the default typeface
    EXPECT_EQ (lnf.getComboBoxFont (box).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}
