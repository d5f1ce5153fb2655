#include "lang/EmbeddedFonts.h"
#include "lang/TxtLoader.h"
#include "lang/StrRes.h"
#include "support/GlyphCheck.h"

#include <gtest/gtest.h>

// The typefaces compiled into the program must each hold every character of
// the texts they draw: JUCE shows a missing one as an empty box. CTest runs
// this suite with the system's fonts hidden (JUCE_FONT_PATH names an empty
// folder), so only the embedded typefaces can answer.
namespace
{
using glyphcheck::hasGlyph;
using glyphcheck::missingIn;

juce::Typeface::Ptr embedded (const juce::String& family, int style)
{
    return EmbeddedFonts::typefaceFor (juce::Font (family, 13.0f, style));
}

bool isBold (const juce::Typeface& face)
{
    return juce::Font (face.getName(), face.getStyle(), 13.0f).isBold();
}

// What a language's screens put in its typeface: its twenty texts, its name,
// the model name and version digits in the placeholders, the error line.
juce::String charactersOf (int lang)
{
    juce::String all = StrRes::LANGUAGE_SELECTION[lang] + "Error ID: 0x0123456789ABCDEF";
    for (int id = 0; id < SID_MAX; ++id)
        all += StrRes::textTable (id)[lang];
    return all;
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Where the ideographic full stop sits across its em square, 0 left, 1 right.
float fullStopCentre (const juce::String& family)
{
    auto face = embedded (family, juce::Font::plain);
    juce::Path outline;
    face->getOutlineForGlyph (0x3002, outline);
    return outline.getBounds().getCentreX() / face->getStringWidth (utf8 (u8"。"));
}
}

#if ! JUCE_WINDOWS // the system's fonts stay there: GDI loads ours beside them
TEST (FontCoverage, SystemFontsAreHidden)
{
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().isEmpty())
        << "JUCE_FONT_PATH should name an empty folder; found "
        << juce::Font::findAllTypefaceNames().joinIntoString (", ");
}
#endif

TEST (FontCoverage, MethodSeesAMissingGlyph)
{
    auto latin = embedded ("Noto Sans", juce::Font::plain);
    EXPECT_TRUE (hasGlyph (*latin, 'A'));
    EXPECT_TRUE (hasGlyph (*latin, 0x0439)); // Cyrillic short i, of "Русский"
    EXPECT_FALSE (hasGlyph (*latin, 0x65E5)); // CJK "sun"
    EXPECT_FALSE (hasGlyph (*latin, 0xD55C)); // Hangul "han"

    // Only the characters of the texts are there: no accent in Japanese.
    auto japanese = embedded ("Noto Sans CJK JP", juce::Font::plain);
    EXPECT_EQ (missingIn (*japanese, utf8 (u8"日本語 OK é 한")), utf8 (u8"é한"));
}

TEST (FontCoverage, EveryLanguageTypefaceHoldsAllItsCharacters)
{
    TxtLoader::releaseInstance();
    TxtLoader* loader = TxtLoader::getInstance();
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        const juce::String& family = loader->getFont (static_cast<LangIdTable_t> (lang));
        for (int style : { (int) juce::Font::plain, (int) juce::Font::bold })
        {
            SCOPED_TRACE (family + (style == juce::Font::bold ? " bold" : " plain"));
            auto face = embedded (family, style);
            EXPECT_EQ (face->getName(), family) << "not embedded";
            EXPECT_EQ (isBold (*face), style == juce::Font::bold);
            EXPECT_EQ (missingIn (*face, charactersOf (lang)), "") << "language " << lang;
        }
    }
    TxtLoader::releaseInstance();
}

TEST (FontCoverage, EachChineseAndJapaneseFaceHasItsRegionsForms)
{
    // Traditional Chinese centres its full stop; Simplified Chinese and
    // Japanese put it low at the left. One shared face would get one wrong.
    EXPECT_NEAR (fullStopCentre ("Noto Sans CJK TC"), 0.5f, 0.1f);
    EXPECT_LT (fullStopCentre ("Noto Sans CJK SC"), 0.3f);
    EXPECT_LT (fullStopCentre ("Noto Sans CJK JP"), 0.3f);
}

TEST (FontCoverage, DefaultTypefaceDrawsTextsGivenNoTypeface)
{
    juce::String ascii;
    for (juce::juce_wchar c = 0x21; c < 0x7F; ++c)
        ascii += juce::String::charToString (c);

    // The default name, bold or not, and a family the program does not carry.
    for (const auto& font : { juce::Font (13.0f), juce::Font (13.0f, juce::Font::bold),
                              juce::Font ("Verdana", 13.0f, juce::Font::plain) })
    {
        SCOPED_TRACE (font.getTypefaceName());
        auto face = EmbeddedFonts::typefaceFor (font);
        EXPECT_EQ (face->getName(), StrRes::DEFAULT_TYPEFACE_LINUX);
        EXPECT_EQ (missingIn (*face, ascii), "");
    }
    EXPECT_FALSE (EmbeddedFonts::isEmbedded ("Verdana"));
}
