/*
 * Tests the static file checks on MainComponent: the CRC routine, the version-text rule, and
 * ParseUpdFile, which returns 1 or an error id and fills in the date stamp and version text. Most
 * cases start from validUpdBytes and change one field. They then call sealUpdFile so the stored
 * CRC matches again and only the changed field decides the outcome. Ids: 0xE01 missing, 0xE02
 * read, 0xE03 size, 0xE04 version, 0xE05 CRC.
 */
#include "support/UpdFileFixtures.h"
#include "support/TempDir.h"
#include "support/CrcReference.h"
#include "ui/MainComponent.h"
#include "updfile/UpdFileFormat.h"

#include <gtest/gtest.h>
#include <fstream>
#include <random>

namespace
{

struct Parsed
{
    int code;
    unsigned int date;
    juce::String version;
};

Parsed parse (const std::vector<std::uint8_t>& bytes)
{
    TempDir tmp;
    auto f = tmp.file ("qdxvemo4__v001.bin");
    writeBytes (f, bytes);
    // Preset so a test can see whether ParseUpdFile wrote the date and version.
    Parsed p { 0, 0xDEADBEEF, "untouched" };
    p.code = MainComponent::ParseUpdFile (f, updfile::kFileSize, &p.date, p.version);
    return p;
}
}

TEST (CalcCRC, MatchesXmodemCheckValueAndBitwiseReference)
{
    const char* digits = "123456789";
    // 0x31C3 is the standard CRC-16/XMODEM check value for "123456789" (polynomial 0x1021, initial
    // value 0).
    EXPECT_EQ (MainComponent::CalcCRC ((const unsigned char*) digits, 9), 0x31C3);
    // Zero or negative lengths read nothing and return the initial value 0.
    EXPECT_EQ (MainComponent::CalcCRC ((const unsigned char*) digits, 0), 0);
    EXPECT_EQ (MainComponent::CalcCRC ((const unsigned char*) digits, -5), 0);

    std::mt19937 rng (42);
    std::vector<std::uint8_t> data (4099);
    for (auto& b : data)
        b = (std::uint8_t) rng();
    // Random data is compared with a bit-by-bit reference at lengths on both sides of 8 and 16,
    // plus longer ones.
    for (size_t n : { 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4099u })
        EXPECT_EQ (MainComponent::CalcCRC (data.data(), (long) n), crcBitByBit (data.data(), n)) << "length " << n;
}

TEST (CheckSysVer, AcceptsDigitPointDigitDigitOnly)
{
    // Only the first four characters are tested, so "1.234" passes; "1.2" is too short and "10.0"
    // puts a digit where the point must be.
    const std::pair<const char*, bool> cases[] = {
        { "1.23", true }, { "9.99", true }, { "0.00", true }, { "1.234", true },
        { "10.0", false }, { "1,05", false }, { "1.5a", false }, { "1.2", false }, { "", false }, { "a.23", false },
    };
    for (auto& [text, ok] : cases)
    {
        juce::String v (text);
        EXPECT_EQ (MainComponent::CheckSysVer (v), ok) << text;
    }
}

TEST (ParseUpdFile, ValidFileGivesDateAndVersion)
{
    const auto p = parse (validUpdBytes());
    EXPECT_EQ (p.code, 1);
    EXPECT_EQ (p.date, kValidFileDate);
    EXPECT_EQ (p.version, "1.23");
}

namespace
{
struct StampCase
{
    // Written at kDateOffset and read back big-endian as the date.
    std::uint8_t stamp[4];
    int code;
};

// Only upper bounds apply: the first two bytes at most 0x2050, the third at most 0x12 and the
// fourth at most 0x31. So all zeros and non-decimal nibbles such as 0x0A pass.
const StampCase stampCases[] = {
    { { 0x20, 0x50, 0x12, 0x31 }, 1 },
    { { 0x00, 0x00, 0x00, 0x00 }, 1 },
    { { 0x20, 0x26, 0x0A, 0x01 }, 1 },    // no digit test on the nibbles
    { { 0x20, 0x26, 0x01, 0x2F }, 1 },
    { { 0x21, 0x00, 0x01, 0x01 }, 0xE04 },
    { { 0x20, 0x51, 0x01, 0x01 }, 0xE04 },
    { { 0x20, 0x26, 0x13, 0x01 }, 0xE04 },
    { { 0x20, 0x26, 0x12, 0x32 }, 0xE04 },
};
} // namespace

TEST (ParseUpdFile, DateStampBounds)
{
    for (const auto& c : stampCases)
    {
        auto bytes = validUpdBytes();
        std::copy (c.stamp, c.stamp + 4, bytes.begin() + updfile::kDateOffset);
        updfile::sealUpdFile (bytes);
        const auto p = parse (bytes);
        EXPECT_EQ (p.code, c.code) << std::hex << (int) c.stamp[0] << " " << (int) c.stamp[1] << " " << (int) c.stamp[2] << " " << (int) c.stamp[3];
        // The stamp is handed back even when it fails its bounds.
        EXPECT_EQ (p.date, updfile::readBigEndian32 (c.stamp));
        // A failed stamp stops parsing before the version is read, so version keeps its preset.
        if (c.code == 0xE04)
        {
            EXPECT_EQ (p.version, "untouched") << "version is not read after a failed stamp";
        }
    }
}

TEST (ParseUpdFile, VersionTexts)
{
    const std::pair<const char*, int> cases[] = {
        { "9.99", 1 }, { "10.0", 0xE04 }, { "1,05", 0xE04 }, { "1.5a", 0xE04 }, { "\0\0\0\0", 0xE04 },
    };
    for (auto& [text, code] : cases)
    {
        auto bytes = validUpdBytes();
        std::copy (text, text + 4, bytes.begin() + updfile::kVersionOffset);
        updfile::sealUpdFile (bytes);
        EXPECT_EQ (parse (bytes).code, code) << text;
    }
}

TEST (ParseUpdFile, SizeCrcAndContentFaults)
{
    auto shorter = validUpdBytes();
    shorter.pop_back();
    auto longer = validUpdBytes();
    longer.push_back (0);
    auto swapped = validUpdBytes();
    // Swapping two equal bytes would change nothing, so byte 0 is altered and the file resealed
    // first.
    if (swapped[updfile::kFileSize - 1] == swapped[updfile::kFileSize - 2])
        swapped[0] ^= 1, updfile::sealUpdFile (swapped);
    std::swap (swapped[updfile::kFileSize - 1], swapped[updfile::kFileSize - 2]);
    auto flipped = validUpdBytes();
    flipped[0x150000] ^= 0x01; // a byte no image covers still counts for the CRC

    // A file one byte short or one byte long fails the size test (0xE03) before any content is
    // checked.
    EXPECT_EQ (parse (shorter).code, 0xE03);
    EXPECT_EQ (parse (longer).code, 0xE03);
    EXPECT_EQ (parse (swapped).code, 0xE05);
    EXPECT_EQ (parse (flipped).code, 0xE05);
    // All zeros passes size and stamp but fails at the version text.
    EXPECT_EQ (parse (std::vector<std::uint8_t> ((size_t) updfile::kFileSize, 0)).code, 0xE04);
}

TEST (ParseUpdFile, MissingDirectoryAndHugeSparseFile)
{
    TempDir tmp;
    unsigned int date = 7;
    juce::String version = "x";
    // A missing path gives 0xE01 and a directory gives 0xE02.
    EXPECT_EQ (MainComponent::ParseUpdFile (tmp.file ("absent.bin"), updfile::kFileSize, &date, version), 0xE01);
    EXPECT_EQ (MainComponent::ParseUpdFile (tmp.dir(), updfile::kFileSize, &date, version), 0xE02);

    // 4 GiB of holes: rejected by its size, before anything is read.
    const auto huge = tmp.file ("qdxvemo4__v999.bin");
    {
        std::ofstream out (huge.getFullPathName().toStdString(), std::ios::binary);
        out.seekp ((std::streamoff) 4 * 1024 * 1024 * 1024 - 1);
        out.put (0);
    }
    // The size is kept as 64 bits: 4 GiB taken modulo 2^32 would read as 0.
    const auto verdict = updfile::judgeFile (huge, updfile::kFileSize);
    EXPECT_EQ (verdict.code, 0xE03);
    EXPECT_EQ (verdict.actualSize, (juce::int64) 4 * 1024 * 1024 * 1024);
    // The date output stays at 7 through every failure above.
    EXPECT_EQ (date, 7u);
}
