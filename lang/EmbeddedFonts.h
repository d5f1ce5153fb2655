#pragma once

#include <juce_graphics/juce_graphics.h>

// The typefaces compiled into the program: subsets of one family per script
// (Noto Sans for Latin and Cyrillic, the Noto Sans CJK face of each of
// Simplified Chinese, Traditional Chinese, Korean and Japanese), regular and
// bold, and the rounded stand-in for the default typeface. lang/fonts holds
// them and the script that makes them.
//
// They are what the program draws with on Linux and Windows: a desktop may
// lack the families of the font table, or have them only in .ttc collections
// that JUCE cannot read, and JUCE would then draw empty boxes.
namespace EmbeddedFonts
{
// The embedded typeface that draws `font`: the face of its family in its
// weight, the family's regular face when it has no such weight, and the
// default typeface's stand-in for the default sans-serif name and for any
// family that is not embedded. Never null.
juce::Typeface::Ptr typefaceFor (const juce::Font& font);

// Whether `family` is one of the embedded families.
bool isEmbedded (const juce::String& family);
}
