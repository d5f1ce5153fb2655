#pragma once

#include "updfile/UpdFileSignature.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>

// The update file: a 2 MiB memory image with a version text, a BCD date stamp
// and a CRC-16/XMODEM, and when the build holds the maker's keys its
// signature beside it. Everything here is bytes in, verdict out.
namespace updfile
{
constexpr int kFileSize = 0x200000;
constexpr int kImage2Offset = 0x1D0000;          // the image that carries the file's identity
constexpr int kVersionOffset = kImage2Offset;     // its first four bytes
constexpr int kImage2Size = 0x10000;
constexpr int kDateOffset = kImage2Offset + kImage2Size - 4; // its last four bytes
constexpr std::uint8_t kDateBounds[4] = { 0x20, 0x50, 0x12, 0x31 }; // century, year, month, day

// CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final XOR).
std::uint16_t crc16Xmodem (const std::uint8_t* data, long length);

// Index of the first character of a version text that breaks the form
// digit, point, digit, digit; -1 when the text passes. Only the first four
// characters are examined, so a shorter text fails at its end.
int versionTextFault (const juce::String& version);

// Index of the first date stamp byte above its bound, -1 when all pass.
int dateStampFault (const std::uint8_t stamp[4]);

// A date stamp as a date: 0x20261212 -> "2026-12-12".
std::string dateStampText (std::uint32_t date);

std::uint32_t readBigEndian32 (const std::uint8_t* p);

// The whole outcome of validating one update file, with the details a
// support tool wants to print.
struct Verdict
{
    int code = 0;                 // 1 when valid, else 0xE01..0xE06
    juce::int64 actualSize = -1;  // size on disk when known
    bool dateRead = false;        // date stamp taken from the file
    bool versionRead = false;     // version text taken from the file
    std::uint32_t date = 0;
    juce::String version;
    int dateFault = -1;           // failing date byte, 0..3
    int versionFault = -1;        // failing version character, 0..3
    std::uint16_t storedCrc = 0;
    std::uint16_t computedCrc = 0;
    SignatureVerdict signature;   // judged once the bytes passed
};

// Validates an image already in memory (size checked against expectedSize).
Verdict judgeBytes (const std::uint8_t* data, size_t size, size_t expectedSize);

// Validates a file. Its size is checked before anything is read, so a huge
// file named like an update file is never loaded. The signature is checked
// last, on the bytes already read and validated (0xE06 when the keys require
// one and it fails). When the file is valid and validBytes is given, those
// very bytes are moved into it: the file on disk may change later, this copy
// cannot.
Verdict judgeFile (const juce::File& file, int expectedSize, juce::MemoryBlock* validBytes = nullptr,
                   const KeyRing& keys = builtInKeys());
}
