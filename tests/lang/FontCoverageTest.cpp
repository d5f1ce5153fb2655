#include "lang/Loader.h"
#include "lang/StrRes.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

// JUCE draws a character its typeface lacks as that typeface's "no glyph"
// shape (.notdef), an empty box, and never asks another typeface. So every
// language's typeface must hold every character of its texts itself.
namespace
{
// Never mapped by a font: asking for it yields the .notdef glyph.
constexpr juce::juce_wchar kUnmapped = 0x10FFFF;

struct GlyphShape
{
    juce::Path outline;
    float advance = 0.0f;

    bool operator== (const GlyphShape& other) const
    {
        return outline == other.outline && advance == other.advance;
    }
};

GlyphShape shapeOf (juce::Typeface& face, juce::juce_wchar c)
{
    GlyphShape shape;
    face.getOutlineForGlyph ((int) c, shape.outline); // JUCE's glyph number is the character
    shape.advance = face.getStringWidth (juce::String::charToString (c));
    return shape;
}

bool hasGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    return ! (shapeOf (face, c) == shapeOf (face, kUnmapped));
}

// The typeface drawing `family`; null when JUCE resolved it to another one.
juce::Typeface::Ptr typefaceFor (const juce::String& family, int style)
{
    auto face = juce::Font (family, 13.0f, style).getTypefacePtr();
    return (face != nullptr && face->getName() == family) ? face : nullptr;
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

juce::String missingIn (juce::Typeface& face, const juce::String& text)
{
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c != ' ' && ! hasGlyph (face, c) && ! missing.containsChar (c))
            missing += juce::String::charToString (c);
    return missing;
}
}

TEST (FontCoverage, MethodSeesAMissingGlyphAndAMissingFamily)
{
    auto dejaVu = typefaceFor ("DejaVu Sans", juce::Font::plain);
    ASSERT_NE (dejaVu, nullptr);
    EXPECT_TRUE (hasGlyph (*dejaVu, 'A'));
    EXPECT_TRUE (hasGlyph (*dejaVu, 0x0416)); // Cyrillic Zhe
    EXPECT_FALSE (hasGlyph (*dejaVu, 0x65E5)); // CJK "sun"
    EXPECT_FALSE (hasGlyph (*dejaVu, 0xD55C)); // Hangul "han"
    EXPECT_EQ (missingIn (*dejaVu, juce::String (juce::CharPointer_UTF8 (u8"日本語 OK"))).toStdString(),
               std::string (u8"日本語"));
    EXPECT_EQ (typefaceFor ("QDX No Such Typeface", juce::Font::plain), nullptr);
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
            auto face = typefaceFor (family, style);
            if (face == nullptr)
            {
                ADD_FAILURE() << "typeface not installed: " << family;
                continue;
            }
            EXPECT_EQ (missingIn (*face, charactersOf (lang)), "") << "language " << lang;
        }
    }
    TxtLoader::releaseInstance();
}

TEST (FontCoverage, DefaultTypefaceDrawsTextsGivenNoTypeface)
{
    juce::LookAndFeel_V4 lookAndFeel;
    lookAndFeel.setDefaultSansSerifTypefaceName (StrRes::defaultTypeface());
    auto face = lookAndFeel.getTypefaceForFont (juce::Font (13.0f));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), StrRes::DEFAULT_TYPEFACE_LINUX);

    juce::String ascii;
    for (juce::juce_wchar c = 0x21; c < 0x7F; ++c)
        ascii += juce::String::charToString (c);
    EXPECT_EQ (missingIn (*face, ascii), "");
}
