#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <optional>

// What a TrueType or OpenType font file says of itself that drawing it
// needs: its family and style names (the English names of its name table)
// and its vertical metrics in font units (head and hhea tables). Read from
// the bytes alone, so that a platform which loads a face from memory without
// telling its names can still name it.
struct FontFileInfo
{
    juce::String family; // "Noto Sans CJK JP"
    juce::String style;  // "Bold"
    int unitsPerEm = 0;
    int ascender = 0;    // above the baseline, positive
    int descender = 0;   // below the baseline, negative

    // The ascent as a share of the line height (ascender - descender).
    float ascentShare() const { return (float) ascender / (float) (ascender - descender); }
};

// Nothing when the bytes are not a single font file with those tables
// (a collection, a truncated file).
std::optional<FontFileInfo> readFontFileInfo (const void* data, std::size_t size);
