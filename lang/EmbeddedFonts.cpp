#include "lang/EmbeddedFonts.h"

#include "lang/StrRes.h"

#include <FontData.h>
#include <vector>

#if JUCE_WINDOWS
 #include "lang/windows/GdiOutlineTypeface.h"
#endif

namespace
{
using Faces = std::vector<juce::Typeface::Ptr>;

juce::Typeface::Ptr loadFace (const char* data, int size)
{
   #if JUCE_WINDOWS // JUCE's own face from memory loses curves and style there (see GdiOutlineTypeface)
    return GdiOutlineTypeface::create (data, (std::size_t) size);
   #else
    return juce::Typeface::createSystemTypefaceFor (data, (std::size_t) size);
   #endif
}

// Every font file of the binary data, loaded once. Each face knows its own
// family and style from its name table, so nothing here repeats them.
Faces loadFaces()
{
    Faces faces;
    for (int i = 0; i < FontData::namedResourceListSize; ++i)
    {
        int size = 0;
        if (const char* data = FontData::getNamedResource (FontData::namedResourceList[i], size))
            if (auto face = loadFace (data, size))
                faces.push_back (face);
    }
    return faces;
}

const Faces& allFaces()
{
    static const Faces faces = loadFaces();
    return faces;
}

bool isBoldFace (const juce::Typeface& face)
{
    return juce::Font (face.getName(), face.getStyle(), 10.0f).isBold();
}

juce::Typeface::Ptr findFace (const juce::String& family, bool bold)
{
    juce::Typeface::Ptr regular;
    for (const auto& face : allFaces())
    {
        if (face->getName() != family)
            continue;
        if (isBoldFace (*face) == bold)
            return face;
        if (! isBoldFace (*face))
            regular = face;
    }
    return regular;
}
}

namespace EmbeddedFonts
{
juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    if (auto face = findFace (font.getTypefaceName(), font.isBold()))
        return face;
    if (auto face = findFace (StrRes::DEFAULT_TYPEFACE_LINUX, false))
        return face;
    jassertfalse; // the stand-in is compiled in: the binary data lost it
    return allFaces().front();
}

bool isEmbedded (const juce::String& family)
{
    return findFace (family, false) != nullptr || findFace (family, true) != nullptr;
}
}
