/*
 * Checks readFontFileInfo against the font files compiled in as named resources, and against the
 * typefaces EmbeddedFonts builds from those same files. For each listed file, the family, style
 * and metrics read from its bytes must match the table and what the drawn face reports. An empty,
 * truncated, collection-headed or non-font buffer must give an empty optional instead.
 */
#include "lang/EmbeddedFonts.h"
#include "lang/FontFileInfo.h"

#include <FontData.h>
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct Resource
{
    const char* data;
    int size;
};

// The size starts at zero in case the lookup does not write it; the tests assert the returned data
// is non-null before reading it.
Resource resource (const char* name)
{
    int size = 0;
    const char* data = FontData::getNamedResource (name, size);
    return { data, size };
}

struct EmbeddedFace
{
    const char* resource;
    const char* family;
    const char* style;
};

// The style strings are the files' own style names, so "W3 mono" is matched as it stands, not as
// Regular or Bold.
const EmbeddedFace embeddedFaces[] = {
    { "NotoSansRegular_ttf", "Noto Sans", "Regular" },
    { "NotoSansBold_ttf", "Noto Sans", "Bold" },
    { "NotoSansCJKscRegular_otf", "Noto Sans CJK SC", "Regular" },
    { "NotoSansCJKtcBold_otf", "Noto Sans CJK TC", "Bold" },
    { "NotoSansCJKkrRegular_otf", "Noto Sans CJK KR", "Regular" },
    { "NotoSansCJKjpBold_otf", "Noto Sans CJK JP", "Bold" },
    { "MotoyaLMaruW3_ttf", "MotoyaLMaru", "W3 mono" },
};
}

// The names and metrics a face from memory is known by: what FreeType says
// on Linux, and all that names a face on Windows.
TEST (FontFileInfo, EmbeddedFilesNameTheirFamilyStyleAndMetrics)
{
    for (const auto& c : embeddedFaces)
    {
        SCOPED_TRACE (c.resource);
        const auto file = resource (c.resource);
        ASSERT_NE (file.data, nullptr);
        const auto info = readFontFileInfo (file.data, (std::size_t) file.size);
        ASSERT_TRUE (info.has_value());
        EXPECT_EQ (info->family, c.family);
        EXPECT_EQ (info->style, c.style);
        EXPECT_GT (info->unitsPerEm, 0);
        EXPECT_GT (info->ascender, 0);
        EXPECT_LT (info->descender, 0);

        // The face the program draws with answers to the same.
        auto face = EmbeddedFonts::typefaceFor (juce::Font (c.family, 13.0f, juce::Font::plain).withTypefaceStyle (c.style));
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
        // The face's ascent must equal the file's ascentShare to within 1e-4, so the drawing path
        // and the file reader agree on metrics.
        EXPECT_NEAR (face->getAscent(), info->ascentShare(), 1e-4f);
    }
}

TEST (FontFileInfo, WhatIsNotOneWholeFontGivesNothing)
{
    const auto file = resource ("NotoSansRegular_ttf");
    ASSERT_NE (file.data, nullptr);
    // A copy, so the embedded resource is left untouched; the header is overwritten but the size
    // still matches a whole file.
    std::vector<char> collection (file.data, file.data + file.size);
    std::memcpy (collection.data(), "ttcf", 4); // a collection's header: no table directory
    collection[4] = collection[5] = 0;

    // A valid pointer with a size of zero must still give nothing.
    EXPECT_FALSE (readFontFileInfo (file.data, 0).has_value());
    EXPECT_FALSE (readFontFileInfo (file.data, 200).has_value()) << "cut off after its table directory";
    EXPECT_FALSE (readFontFileInfo (collection.data(), collection.size()).has_value());
    // 17 is the length of the text without its terminator.
    EXPECT_FALSE (readFontFileInfo ("not a font at all", 17).has_value());
}
