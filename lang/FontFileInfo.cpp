#include "lang/FontFileInfo.h"

#include <cstdint>
#include <cstring>

namespace
{
// Big-endian reads that fail instead of reading past the end.
struct Bytes
{
    const std::uint8_t* data;
    std::size_t size;

    bool has (std::size_t at, std::size_t count) const { return at <= size && count <= size - at; }
    std::uint16_t u16 (std::size_t at) const { return (std::uint16_t) ((data[at] << 8) | data[at + 1]); }
    std::uint32_t u32 (std::size_t at) const { return ((std::uint32_t) u16 (at) << 16) | u16 (at + 2); }
};

// Offset of the table with this tag, 0 when there is none.
std::size_t findTable (const Bytes& b, const char* tag)
{
    if (! b.has (0, 12))
        return 0;
    const std::size_t count = b.u16 (4);
    for (std::size_t i = 0; i < count && b.has (12 + 16 * i, 16); ++i)
    {
        const std::size_t entry = 12 + 16 * i;
        if (std::memcmp (b.data + entry, tag, 4) == 0)
            return b.has (b.u32 (entry + 8), b.u32 (entry + 12)) ? b.u32 (entry + 8) : 0;
    }
    return 0;
}

// A name record's text: UTF-16 on the Windows and Unicode platforms,
// one byte a character (Mac Roman, here ASCII) on the Macintosh one.
juce::String nameText (const Bytes& b, std::size_t at, std::size_t length, int platform)
{
    if (platform == 1)
        return juce::String (reinterpret_cast<const char*> (b.data + at), length);
    juce::String text;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        text += juce::String::charToString ((juce::juce_wchar) b.u16 (at + i));
    return text;
}

// The name with this ID in US English on Windows' platform, the one Windows
// itself matches; failing that, the first Macintosh English one.
juce::String englishName (const Bytes& b, std::size_t table, int nameId)
{
    if (table == 0 || ! b.has (table, 6))
        return {};
    const std::size_t count = b.u16 (table + 2), strings = table + b.u16 (table + 4);
    juce::String fallback;
    for (std::size_t i = 0; i < count && b.has (table + 6 + 12 * i, 12); ++i)
    {
        const std::size_t r = table + 6 + 12 * i;
        const int platform = b.u16 (r), language = b.u16 (r + 4);
        const std::size_t length = b.u16 (r + 8), at = strings + b.u16 (r + 10);
        if (b.u16 (r + 6) != nameId || ! b.has (at, length))
            continue;
        if (platform == 3 && language == 0x409)
            return nameText (b, at, length, platform);
        if (platform == 1 && language == 0 && fallback.isEmpty())
            fallback = nameText (b, at, length, platform);
    }
    return fallback;
}
}

std::optional<FontFileInfo> readFontFileInfo (const void* data, std::size_t size)
{
    const Bytes b { static_cast<const std::uint8_t*> (data), size };
    const std::size_t head = findTable (b, "head"), hhea = findTable (b, "hhea");
    if (head == 0 || hhea == 0 || ! b.has (head, 54) || ! b.has (hhea, 36))
        return std::nullopt;

    FontFileInfo info;
    const std::size_t names = findTable (b, "name");
    info.family = englishName (b, names, 1);
    info.style = englishName (b, names, 2);
    info.unitsPerEm = b.u16 (head + 18);
    info.ascender = (std::int16_t) b.u16 (hhea + 4);
    info.descender = (std::int16_t) b.u16 (hhea + 6);
    if (info.family.isEmpty() || info.unitsPerEm == 0 || info.ascender <= info.descender)
        return std::nullopt;
    return info;
}
