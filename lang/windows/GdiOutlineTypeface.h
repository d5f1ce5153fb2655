#pragma once

#include <juce_graphics/juce_graphics.h>

// An embedded face on Windows, loaded from memory through GDI and drawn from
// its outlines as Bezier curves. JUCE's own Windows face (with MinGW there is
// no DirectWrite) reads GDI's native outlines, of which it keeps only lines
// and quadratic curves: the cubic curves of an OpenType face with CFF
// outlines, all of the CJK faces, are dropped on Windows (Wine hands them
// over as quadratic ones, so there it looks right). It also leaves a face
// from memory without a style, so no face was ever bold, and names it by its
// full name ("Noto Sans Regular"), which the font tables do not use.
//
// This face takes its family, style and metrics from the file, and numbers
// its glyphs by character with the outline in font units scaled as JUCE's
// FreeType face on Linux does: the same text measures and draws the same on
// both systems. A character the face lacks gets its .notdef outline, as
// with FreeType.
namespace GdiOutlineTypeface
{
// Null when the bytes are not a font GDI takes.
juce::Typeface::Ptr create (const void* data, std::size_t size);
}
