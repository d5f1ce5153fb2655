#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE draws a character its typeface lacks as that typeface's "no glyph"
// shape (.notdef, a box), and never asks another typeface. A character is
// there when its shape differs from .notdef's and, unless it is a blank,
// has an outline.
namespace glyphcheck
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

inline GlyphShape shapeOf (juce::Typeface& face, juce::juce_wchar c)
{
    GlyphShape shape;
    face.getOutlineForGlyph ((int) c, shape.outline); // JUCE's glyph number is the character
    shape.advance = face.getStringWidth (juce::String::charToString (c));
    return shape;
}

inline bool hasGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    const auto shape = shapeOf (face, c);
    if (shape == shapeOf (face, kUnmapped))
        return false;
    return juce::CharacterFunctions::isWhitespace (c) || ! shape.outline.isEmpty();
}

// The characters of `text` that `face` lacks, each once, blanks skipped.
inline juce::String missingIn (juce::Typeface& face, const juce::String& text)
{
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c != ' ' && ! hasGlyph (face, c) && ! missing.containsChar (c))
            missing += juce::String::charToString (c);
    return missing;
}
}
