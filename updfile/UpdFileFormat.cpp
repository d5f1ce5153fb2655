/*
 * Checks a 2 MiB update image in a fixed order (size, date stamp, version text, CRC), stops at the
 * first failure and records in a Verdict what was read so far. judgeFile wraps judgeBytes with the
 * file-system steps: it rejects a wrong size before loading, rechecks the loaded bytes, and only
 * then asks for the signature. The CRC uses eight lookup tables built once on first use and shared
 * by every call.
 */
#include "updfile/UpdFileFormat.h"
#include "status/UpdStatus.h"

#include <array>
#include <cstdio>

namespace updfile
{
namespace
{
// Eight tables for slicing by eight: kTables[k][x] is the CRC register after
// byte x followed by k zero bytes, starting from a zero register.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

CrcTables makeTables()
{
    CrcTables t {};
    for (int x = 0; x < 256; ++x)
    {
        // Each table-0 entry shifts the byte through the 0x1021 polynomial bit by bit, most
        // significant bit first.
        std::uint16_t crc = (std::uint16_t) (x << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint16_t) ((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        t[0][(size_t) x] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t x = 0; x < 256; ++x)
        {
            const std::uint16_t prev = t[k - 1][x];
            // One more zero byte shifts the register left by a byte and folds its old high byte
            // back through table 0.
            t[k][x] = (std::uint16_t) ((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

const CrcTables& tables()
{
    static const CrcTables t = makeTables();
    return t;
}
}

std::uint16_t crc16Xmodem (const std::uint8_t* data, long length)
{
    if (data == nullptr || length <= 0)
        return 0;
    const auto& t = tables();
    std::uint16_t crc = 0;
    const std::uint8_t* p = data;
    // Each step takes eight bytes. The 16-bit register overlaps only the first two, so its high
    // byte joins p[0] and its low byte joins p[1], while the rest index their tables directly. The
    // tail is done one byte at a time. The ASCII text "123456789" gives the standard check value
    // 0x31C3.
    for (; length >= 8; length -= 8, p += 8)
        crc = (std::uint16_t) (t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)]
                             ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]]
                             ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    for (; length > 0; --length, ++p)
        crc = (std::uint16_t) ((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
    return crc;
}

int versionTextFault (const juce::String& version)
{
    for (int i = 0; i < 4; ++i)
    {
        const juce::juce_wchar c = version[i];
        // The form is digit, point, digit, digit: "1.23" returns -1, "1,23" returns 1 and "12.3"
        // returns 1.
        const bool ok = (i == 1) ? c == '.' : (c >= '0' && c <= '9');
        if (! ok)
            return i;
    }
    return -1;
}

int dateStampFault (const std::uint8_t stamp[4])
{
    for (int i = 0; i < 4; ++i)
        if (stamp[i] > kDateBounds[i])
            return i;
    return -1;
}

// Hexadecimal digits, so that a byte that is no BCD still shows as it is.
std::string dateStampText (std::uint32_t date)
{
    char text[16];
    // Example: 0x20261A05 prints "2026-1A-05"; the ten characters and terminator fit in 16.
    std::snprintf (text, sizeof text, "%02X%02X-%02X-%02X", (unsigned) (date >> 24) & 0xFF,
                   (unsigned) (date >> 16) & 0xFF, (unsigned) (date >> 8) & 0xFF, (unsigned) date & 0xFF);
    return text;
}

std::uint32_t readBigEndian32 (const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16)
         | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

Verdict judgeBytes (const std::uint8_t* data, size_t size, size_t expectedSize)
{
    Verdict v;
    v.actualSize = (juce::int64) size;
    // Requiring expectedSize of at least kFileSize keeps every offset read below inside the
    // buffer.
    if (size != expectedSize || expectedSize < (size_t) kFileSize)
    {
        v.code = ERR_FILE_SIZE;
        return v;
    }
    // dateRead and versionRead are set before their checks, so a failing verdict still carries the
    // bytes that failed.
    v.dateRead = true;
    v.date = readBigEndian32 (data + kDateOffset);
    if ((v.dateFault = dateStampFault (data + kDateOffset)) >= 0)
        return v.code = ERR_FILE_VERSION, v;

    v.versionRead = true;
    for (int i = 0; i < 4; ++i)
        v.version += juce::String::charToString ((juce::juce_wchar) data[kVersionOffset + i]);
    if ((v.versionFault = versionTextFault (v.version)) >= 0)
        return v.code = ERR_FILE_VERSION, v;

    v.computedCrc = crc16Xmodem (data, (long) expectedSize - 2);
    // The stored CRC sits little-endian, low byte first, in the last two bytes, which the computed
    // CRC does not cover.
    v.storedCrc = (std::uint16_t) (data[expectedSize - 2] | (data[expectedSize - 1] << 8));
    v.code = (v.computedCrc == v.storedCrc) ? 1 : ERR_FILE_CRC;
    return v;
}

Verdict judgeFile (const juce::File& file, int expectedSize, juce::MemoryBlock* validBytes, const KeyRing& keys)
{
    Verdict v;
    if (! file.exists())
        return v.code = ERR_FILE_NOT_FOUND, v;
    if (file.isDirectory())
        return v.code = ERR_FILE_READ, v;

    v.actualSize = file.getSize();
    // Comparing the on-disk size before loading means an oversized file is never read into memory.
    if (v.actualSize != expectedSize)
        return v.code = ERR_FILE_SIZE, v;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return v.code = ERR_FILE_READ, v;
    // The file may have changed between the size test and the read.
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    v = judgeBytes (data, bytes.getSize(), (size_t) expectedSize);
    // The signature is only looked at for bytes that passed every format check; otherwise it stays
    // NotChecked.
    if (v.code == 1)
        v.signature = checkSignatureOf (file, data, bytes.getSize(), keys);
    if (v.code == 1 && ! v.signature.accepted())
        v.code = ERR_FILE_SIGNATURE;
    // swapWith hands over the validated buffer without a copy; on failure validBytes is left
    // untouched.
    if (v.code == 1 && validBytes != nullptr)
        validBytes->swapWith (bytes);
    return v;
}
}
