/*
 * Builds a JUCE typeface on Windows from font bytes. The file's family, style and metrics are read
 * first. The bytes are then installed as a process-private GDI font, and a font with one em of
 * unitsPerEm pixels is selected into a memory DC. Each glyph is fetched when JUCE first asks for
 * it, as a GDI Bezier outline, parsed contour by contour into a juce::Path and scaled by
 * 1/(ascender - descender). create returns null unless GDI really selected the embedded family.
 */
#include "lang/windows/GdiOutlineTypeface.h"

#include "lang/FontFileInfo.h"

#include <windows.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
float toFloat (FIXED value)
{
    // FIXED is a 16.16 number: value 2 with fract 32768 gives 2.5.
    return (float) value.value + (float) value.fract / 65536.0f;
}

juce::Point<float> pointOf (const POINTFX& p, float scale)
{
    // GDI's y grows upwards and JUCE's downwards, hence the negated y.
    return { toFloat (p.x) * scale, -toFloat (p.y) * scale };
}

// One contour's record of lines or cubic curves onto the path; where the
// next record starts, or the contour's end when this one does not fit.
const char* addCurves (juce::Path& path, const char* at, const char* contourEnd, float scale)
{
    WORD type = 0, count = 0;
    // Fields are copied out with memcpy rather than read through a cast, so no alignment of the
    // record's address is assumed.
    std::memcpy (&type, at, sizeof type);
    std::memcpy (&count, at + sizeof type, sizeof count);
    const char* const pointsAt = at + 2 * sizeof (WORD);
    // A record claiming more points than its contour holds ends the contour without drawing any of
    // that record.
    if (pointsAt + count * sizeof (POINTFX) > contourEnd)
        return contourEnd;
    std::vector<POINTFX> p (count);
    std::memcpy (p.data(), pointsAt, count * sizeof (POINTFX));
    for (WORD i = 0; type == TT_PRIM_LINE && i < count; ++i)
        path.lineTo (pointOf (p[i], scale));
    // Points come in threes, two control points and the end point; the curve starts at the path's
    // current point.
    for (WORD i = 0; type == TT_PRIM_CSPLINE && i + 2 < count; i += 3)
        path.cubicTo (pointOf (p[i], scale), pointOf (p[i + 1], scale), pointOf (p[i + 2], scale));
    return pointsAt + count * sizeof (POINTFX);
}

// GDI's Bezier outline (GGO_BEZIER): closed contours of lines and cubic
// curves, y upwards, in pixels of a font one em = unitsPerEm pixels high,
// hence in font units.
juce::Path outlineOf (const std::vector<char>& buffer, float scale)
{
    juce::Path path;
    const char* at = buffer.data();
    const char* const end = buffer.data() + buffer.size();
    // Each pass reads one header whose cb is the contour's byte length including the 16-byte
    // header: cb = 36 covers the header and one line record of two points (4 + 2 × 8 bytes).
    while (at + sizeof (TTPOLYGONHEADER) <= end)
    {
        TTPOLYGONHEADER header;
        std::memcpy (&header, at, sizeof header);
        const char* const contourEnd = std::min (at + header.cb, end);
        // A cb smaller than the header would not move at forward, so parsing stops here.
        if (header.cb < sizeof header)
            break;
        path.startNewSubPath (pointOf (header.pfxStart, scale));
        // Stops once fewer than the four bytes of a record's type and count remain.
        for (const char* c = at + sizeof header; c + 2 * sizeof (WORD) <= contourEnd;)
            c = addCurves (path, c, contourEnd, scale);
        path.closeSubPath();
        at = contourEnd;
    }
    return path;
}

class Face : public juce::CustomTypeface
{
public:
    Face (const void* data, std::size_t size, const FontFileInfo& info)
        : m_scale (1.0f / (float) (info.ascender - info.descender))
    {
        setCharacteristics (info.family, info.style, info.ascentShare(), L' ');
        DWORD installed = 0;
        // The bytes become a font private to this process, looked up by family name below.
        m_memoryFont = AddFontMemResourceEx (const_cast<void*> (data), (DWORD) size, nullptr, &installed);

        LOGFONTW lf = {};
        // A negative height asks for an em of unitsPerEm pixels, so GDI's pixel coordinates equal
        // font units.
        lf.lfHeight = -info.unitsPerEm;
        lf.lfWeight = info.style.containsIgnoreCase ("Bold") ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_OUTLINE_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        info.family.copyToUTF16 (lf.lfFaceName, sizeof (lf.lfFaceName));
        m_font = CreateFontIndirectW (&lf);
        m_previous = SelectObject (m_dc, m_font);
        // GDI selects another face when the family is not found; comparing the selected face's
        // name detects that.
        m_ours = m_memoryFont != nullptr && selectedFamily() == info.family;
    }

    ~Face() override
    {
        // The DC's original font goes back in first, so neither the DC nor our font is deleted
        // while ours is selected.
        SelectObject (m_dc, m_previous);
        DeleteDC (m_dc);
        DeleteObject (m_font);
        if (m_memoryFont != nullptr)
            RemoveFontMemResourceEx (m_memoryFont);
    }

    // GDI stands another face in for one it does not find by name: then
    // there is nothing of ours to draw.
    bool isOurs() const { return m_ours; }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        // A face GDI substituted adds no glyphs at all.
        if (! m_ours)
            return false;
        GLYPHMETRICS metrics = {};
        const UINT format = GGO_BEZIER | GGO_GLYPH_INDEX | GGO_UNHINTED;
        const WORD glyph = glyphOf (c);
        // A call with no buffer only asks for the outline's size; a blank glyph such as a space
        // reports 0 and gets an empty path with its advance.
        const DWORD size = GetGlyphOutlineW (m_dc, glyph, format, &metrics, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR)
            return false;
        std::vector<char> buffer (size);
        if (size > 0 && GetGlyphOutlineW (m_dc, glyph, format, &metrics, size, buffer.data(), &kIdentity) == GDI_ERROR)
            return false;
        // The advance, gmCellIncX, is in pixels equal to font units, scaled like the outline.
        addGlyph (c, outlineOf (buffer, m_scale), (float) metrics.gmCellIncX * m_scale);
        return true;
    }

private:
    // Each FIXED is written {fract, value}, so {0, 1} is 1.0: the identity transform.
    static constexpr MAT2 kIdentity = { { 0, 1 }, { 0, 0 }, { 0, 0 }, { 0, 1 } };

    // The glyph of a character; .notdef (glyph 0) for one the face lacks
    // and for any beyond UTF-16's basic plane.
    WORD glyphOf (juce::juce_wchar c) const
    {
        WORD glyph = 0xffff;
        const WCHAR text[] = { (WCHAR) c, 0 };
        if (c > 0xffff || GetGlyphIndicesW (m_dc, text, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return 0;
        // GGI_MARK_NONEXISTING_GLYPHS reports a missing character as 0xffff, which becomes glyph
        // 0.
        return glyph == 0xffff ? 0 : glyph;
    }

    juce::String selectedFamily() const
    {
        WCHAR name[LF_FACESIZE] = {};
        GetTextFaceW (m_dc, LF_FACESIZE, name);
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    }

    const float m_scale;
    HANDLE m_memoryFont = nullptr;
    HDC m_dc = CreateCompatibleDC (nullptr);
    HFONT m_font = nullptr;
    HGDIOBJ m_previous = nullptr;
    bool m_ours = false;
};
}

namespace GdiOutlineTypeface
{
juce::Typeface::Ptr create (const void* data, std::size_t size)
{
    const auto info = readFontFileInfo (data, size);
    // Bytes FontFileInfo cannot read give null before anything is installed in GDI.
    if (! info)
        return nullptr;
    auto face = std::make_unique<Face> (data, size, *info);
    // When GDI substituted a face, the unique_ptr destroys the Face, which removes its memory
    // font.
    return face->isOurs() ? juce::Typeface::Ptr (face.release()) : nullptr;
}
}
