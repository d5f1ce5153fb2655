#include "status/UpdStatus.h"
#include "lang/EmbeddedFonts.h"
#include "lang/TxtLoader.h"
#include "lang/StrRes.h"
#include "support/GlyphCheck.h"
#include "support/MainComponentProbe.h"
#include "ui/CustomLookAndFeel.h"

#include <gtest/gtest.h>
#include <memory>

// Every screen of every language drawn once on a desktop without a single
// font: CTest runs this suite with JUCE_FONT_PATH naming an empty folder, so
// whatever is drawn comes from the typefaces compiled into the program.
namespace
{
// Draws as the window does, and notes each glyph that a typeface not
// compiled into the program draws, or that its typeface lacks.
class GlyphChecker : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphChecker (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        ++drawn;
        const auto c = (juce::juce_wchar) glyph; // JUCE's glyph number is the character
        auto face = getFont().getTypefacePtr();
        if (face == nullptr || ! EmbeddedFonts::isEmbedded (face->getName()))
            faults.addIfNotAlreadyThere ("not embedded: " + getFont().getTypefaceName());
        // Blanks are never drawn: one here stands in for a lost character.
        else if (juce::CharacterFunctions::isWhitespace (c) || ! glyphcheck::hasGlyph (*face, c))
            faults.addIfNotAlreadyThere ("missing in " + face->getName() + " " + face->getStyle()
                                         + ": " + juce::String::charToString (c));
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    int drawn = 0;
    juce::StringArray faults;
};

struct Drawing
{
    int drawn = 0;
    juce::StringArray faults;
};

int visibleCharacters (const juce::String& text)
{
    return text.removeCharacters (" \t\n").length();
}

const int kStatuses[] = {
    UPD_IDLE, UPD_READY, UPD_START, UPD_BLOCK_BEGIN, UPD_BLOCK_DATA, UPD_BLOCK_SUM, UPD_BLOCK_POLL,
    UPD_COMPLETE, ERR_FILE_NOT_FOUND, ERR_FILE_READ, ERR_FILE_SIZE, ERR_FILE_VERSION, ERR_FILE_CRC,
    ERR_FILE_SIGNATURE, ERR_DEVICE_VERSION, ERR_NOT_CONNECTED, ERR_REFUSED_1, ERR_FILE_OPEN, ERR_REFUSED_2,
    ERR_REFUSED_3, ERR_REFUSED_4, ERR_NO_RESPONSE, ERR_DEVICE_REMOVED, ERR_UNEXPECTED,
};
}

class HiddenFontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
       #if ! JUCE_WINDOWS // there the system's fonts stay, and only the embedded ones are asked
        ASSERT_TRUE (juce::Font::findAllTypefaceNames().isEmpty())
            << "JUCE_FONT_PATH should name an empty folder";
       #endif
        mc = std::make_unique<MainComponent>();
        mc->setSize (406, 154);
        probe = std::make_unique<MainComponentProbe> (*mc);
        // The version screen: a valid update file, both versions known.
        probe->updFileValid() = 8;
        probe->deviceVersion() = "1.23";
        probe->fileVersion() = "1.24";
    }

    void TearDown() override
    {
        probe.reset();
        mc.reset();
    }

    // The whole content with its controls, as the window paints it.
    Drawing paintScreen()
    {
        juce::Image image (juce::Image::ARGB, mc->getWidth(), mc->getHeight(), true);
        GlyphChecker checker (image);
        {
            juce::Graphics g (checker);
            mc->paintEntireComponent (g, false);
        }
        return { checker.drawn, checker.faults };
    }

    std::unique_ptr<MainComponent> mc;
    std::unique_ptr<MainComponentProbe> probe;
};

TEST_F (HiddenFontsTest, EveryScreenOfEveryLanguageHasAllItsGlyphs)
{
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        probe->combo().setSelectedId (lang + 1, juce::sendNotificationSync);
        ASSERT_EQ (TxtLoader::getInstance()->m_langId, lang);
        for (int status : kStatuses)
        {
            SCOPED_TRACE ("language " + juce::String (lang) + ", status 0x" + juce::String::toHexString (status));
            probe->status() = status;
            probe->updateDrawing();
            const auto drawing = paintScreen();
            // Only the start step, between the user's confirmation and the
            // first block, has no text of its own.
            const int textLength = visibleCharacters (probe->glyphText());
            EXPECT_EQ (textLength > 0, status != UPD_START);
            // The screen text at least passed through the checker.
            EXPECT_GE (drawing.drawn, textLength);
            EXPECT_TRUE (drawing.faults.isEmpty()) << drawing.faults.joinIntoString ("\n");
        }
    }
}

TEST_F (HiddenFontsTest, DropDownListDrawsEveryLanguageName)
{
    LangLookAndFeel lookAndFeel;
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        const auto& name = StrRes::LANGUAGE_SELECTION[lang];
        SCOPED_TRACE (name);
        juce::Image image (juce::Image::ARGB, 240, 24, true);
        GlyphChecker checker (image);
        {
            juce::Graphics g (checker);
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 240, 24 }, false, true, false, lang == 0, false,
                                           name, {}, nullptr, nullptr);
        }
        EXPECT_EQ (checker.drawn, visibleCharacters (name));
        EXPECT_TRUE (checker.faults.isEmpty()) << checker.faults.joinIntoString ("\n");
    }
}

TEST (HiddenFontsCache, TypefacesFoundBeforeTheMainComponentAreForgotten)
{
    // Looked up under JUCE's own look-and-feel, as the window may do before
    // its content exists: JUCE caches what it found, a typeface with no font.
    ASSERT_FALSE (EmbeddedFonts::isEmbedded (juce::Font (13.0f).getTypefacePtr()->getName()));

    MainComponent mc;
    for (const auto& font : { juce::Font (13.0f), juce::Font ("Noto Sans", 13.0f, juce::Font::bold) })
        EXPECT_TRUE (EmbeddedFonts::isEmbedded (font.getTypefacePtr()->getName())) << font.getTypefaceName();
}
