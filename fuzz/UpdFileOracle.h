#pragma once

#include "updfile/UpdFileFormat.h"

#include <cstddef>
#include <cstdint>

// What a verdict on an update file must be, worked out independently of the
// validation code: plain byte rules and a CRC computed another way. Each
// check aborts with a message when the code under test disagrees.
namespace fuzzoracle
{
// Aborts with the message and the two figures unless ok holds.
void expect (bool ok, const char* what, long got = 0, long want = 0);

// recomputeCrc: also check the verdict's CRC figures against a CRC worked
// out here, which for 2 MiB costs as much as the validation itself.
void checkVerdict (const std::uint8_t* data, std::size_t size, std::size_t expectedSize, const updfile::Verdict& v,
                   bool recomputeCrc = true);

// crc16Xmodem and MainComponent::CalcCRC against a bit-by-bit CRC.
void checkCrc (const std::uint8_t* data, std::size_t size);

// The version text test on the first bytes read as characters.
void checkVersionText (const std::uint8_t* data, std::size_t size);
}
