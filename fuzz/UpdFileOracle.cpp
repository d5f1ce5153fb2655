/*
 * Works out independently what an update-file verdict must be, and aborts at the first
 * disagreement. checkVerdict first requires a size refusal when the size differs from the expected
 * one or the expected size is below kFileSize. Otherwise checkContents checks the big-endian date
 * stamp, then the version text, then the CRC, and each stage stops early with ERR_FILE_VERSION
 * where its byte rule fails. Reference CRCs are computed bit by bit, or through a table built from
 * that same bitwise routine.
 */
#include "fuzz/UpdFileOracle.h"

#include "status/UpdStatus.h"
#include "ui/MainComponent.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace fuzzoracle
{
void expect (bool ok, const char* what, long got, long want)
{
    if (ok)
        return;
    std::fprintf (stderr, "update file fuzz: %s (got 0x%lX, expected 0x%lX)\n", what, got, want);
    std::abort();
}

namespace
{

// The XMODEM CRC-16 (polynomial 0x1021, start value 0, most significant bit first): each byte
// enters the top eight bits, then eight shifts each XOR in the polynomial when bit 15 was set.
std::uint16_t crcBitwise (const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= std::uint16_t (data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// One table lookup per byte: fast enough for 2 MiB on every input, and not
// the slicing the validation uses.
std::uint16_t crcBytewise (const std::uint8_t* data, std::size_t size)
{
    // Each entry is the bitwise CRC of one byte starting from 0, so one lookup on the top byte of
    // crc XOR the data byte replaces eight shifts.
    static const auto table = [] {
        std::array<std::uint16_t, 256> t {};
        for (int x = 0; x < 256; ++x)
        {
            const std::uint8_t byte = std::uint8_t (x);
            t[(std::size_t) x] = crcBitwise (&byte, 1);
        }
        return t;
    }();
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = std::uint16_t ((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

bool digit (int c) { return c >= '0' && c <= '9'; }

// Upper bounds only, on the raw byte values: 0x20 0x24 0x12 0x31 passes, while a first byte of
// 0x21 fails.
bool dateInBounds (const std::uint8_t* d) { return d[0] <= 0x20 && d[1] <= 0x50 && d[2] <= 0x12 && d[3] <= 0x31; }

bool versionBytesPass (const std::uint8_t* t) { return digit (t[0]) && t[1] == '.' && digit (t[2]) && digit (t[3]); }

void checkCrcVerdict (const std::uint8_t* data, std::size_t size, const updfile::Verdict& v, bool recompute)
{
    // The last two bytes hold the stored CRC, low byte first, so 0x34 then 0x12 reads as 0x1234;
    // the CRC covers everything before them.
    const std::uint16_t stored = std::uint16_t (data[size - 2] | data[size - 1] << 8);
    expect (v.storedCrc == stored, "stored CRC not read low byte first", v.storedCrc, stored);
    // Without recompute the verdict's own figure is used, so only the stored-versus-computed
    // judgement is checked.
    const std::uint16_t computed = recompute ? crcBytewise (data, size - 2) : v.computedCrc;
    expect (v.computedCrc == computed, "computed CRC wrong", v.computedCrc, computed);
    // A match must give code 1 and a mismatch ERR_FILE_CRC.
    expect (v.code == (stored == computed ? 1 : ERR_FILE_CRC), "wrong verdict on the CRC", v.code, stored == computed ? 1 : ERR_FILE_CRC);
}

void checkContents (const std::uint8_t* data, std::size_t size, const updfile::Verdict& v, bool recomputeCrc)
{
    const std::uint8_t* date = data + updfile::kDateOffset;
    const std::uint8_t* text = data + updfile::kVersionOffset;
    const std::uint32_t stamp = std::uint32_t (date[0]) << 24 | std::uint32_t (date[1]) << 16 | std::uint32_t (date[2]) << 8 | date[3];
    expect (v.dateRead && v.date == stamp, "date stamp not read as four big-endian bytes", (long) v.date, (long) stamp);
    // A date stamp out of bounds must end validation before the version text is read.
    if (! dateInBounds (date))
        return expect (v.code == ERR_FILE_VERSION && ! v.versionRead, "date stamp out of bounds not refused", v.code, ERR_FILE_VERSION);
    expect (v.versionRead, "version text not read after a good date stamp");
    if (! versionBytesPass (text))
        return expect (v.code == ERR_FILE_VERSION, "malformed version text not refused", v.code, ERR_FILE_VERSION);
    expect (v.version == juce::String::fromUTF8 ((const char*) text, 4), "version text differs from its four bytes");
    checkCrcVerdict (data, size, v, recomputeCrc);
}
}

void checkVerdict (const std::uint8_t* data, std::size_t size, std::size_t expectedSize, const updfile::Verdict& v,
                   bool recomputeCrc)
{
    expect (v.actualSize == (juce::int64) size, "size not reported", (long) v.actualSize, (long) size);
    // A size refusal must come before any content is read.
    if (size != expectedSize || expectedSize < (std::size_t) updfile::kFileSize)
        return expect (v.code == ERR_FILE_SIZE && ! v.dateRead && ! v.versionRead, "wrong size not refused first", v.code, ERR_FILE_SIZE);
    checkContents (data, size, v, recomputeCrc);
}

void checkCrc (const std::uint8_t* data, std::size_t size)
{
    const std::uint16_t want = crcBitwise (data, size);
    expect (updfile::crc16Xmodem (data, (long) size) == want, "crc16Xmodem", updfile::crc16Xmodem (data, (long) size), want);
    expect (MainComponent::CalcCRC (data, (long) size) == want, "CalcCRC", MainComponent::CalcCRC (data, (long) size), want);
}

void checkVersionText (const std::uint8_t* data, std::size_t size)
{
    juce::String text;
    // At most eight bytes become characters, each byte as its own code point; the rule then looks
    // at the first four.
    for (std::size_t i = 0; i < size && i < 8; ++i)
        text += juce::String::charToString ((juce::juce_wchar) data[i]);
    const bool want = text.length() >= 4 && digit ((int) text[0]) && text[1] == '.' && digit ((int) text[2]) && digit ((int) text[3]);
    expect (MainComponent::CheckSysVer (text) == want, "CheckSysVer", MainComponent::CheckSysVer (text), want);
}
}
