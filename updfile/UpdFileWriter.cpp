/*
 * Builds test update images that pass judgeBytes: makeUpdFile fills 2 MiB with seeded
 * pseudo-random bytes and places a version text and a BCD date stamp, and sealUpdFile writes the
 * CRC last.
 */
#include "updfile/UpdFileWriter.h"
#include "updfile/UpdFileFormat.h"

namespace updfile
{
bool parseDateText (const std::string& text, std::uint8_t stamp[4])
{
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    for (int i = 0; i < 4; ++i)
        stamp[i] = (std::uint8_t) (((text[(size_t) (2 * i)] - '0') << 4) | (text[(size_t) (2 * i + 1)] - '0'));
    return dateStampFault (stamp) < 0;
}

bool isVersionText (const std::string& text)
{
    // Exactly four characters are required, since versionTextFault looks at no more than four.
    return text.size() == 4 && versionTextFault (juce::String (text)) < 0;
}

std::vector<std::uint8_t> makeUpdFile (const std::string& version, const std::uint8_t stamp[4], std::uint64_t seed)
{
    std::vector<std::uint8_t> image ((size_t) kFileSize);
    std::uint64_t state = seed;
    for (auto& byte : image) // splitmix64, one byte per step: simple and reproducible
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        byte = (std::uint8_t) (z ^ (z >> 31));
    }
    // A version shorter than four characters leaves the remaining version bytes random.
    for (size_t i = 0; i < 4 && i < version.size(); ++i)
        image[(size_t) kVersionOffset + i] = (std::uint8_t) version[i];
    for (size_t i = 0; i < 4; ++i)
        image[(size_t) kDateOffset + i] = stamp[i];
    // Sealing comes after every byte is placed; any later edit needs sealUpdFile again.
    sealUpdFile (image);
    return image;
}

void sealUpdFile (std::vector<std::uint8_t>& image)
{
    const std::uint16_t crc = crc16Xmodem (image.data(), (long) image.size() - 2);
    // The low byte goes first, matching what judgeBytes reads back; the image must hold at least
    // two bytes.
    image[image.size() - 2] = (std::uint8_t) (crc & 0xFF);
    image[image.size() - 1] = (std::uint8_t) (crc >> 8);
}
}
