#pragma once

#include "updfile/UpdFileWriter.h"
#include <juce_core/juce_core.h>
#include <vector>

// The valid update file's date stamp (2026-12-12), as a controller holding
// its firmware reports it.
constexpr std::uint32_t kValidFileDate = 0x20261212;

// A valid update file (version 1.23, date kValidFileDate) to start each case from.
inline std::vector<std::uint8_t> validUpdBytes (std::uint64_t seed = 3)
{
    const std::uint8_t stamp[4] = { kValidFileDate >> 24, (kValidFileDate >> 16) & 0xFF, (kValidFileDate >> 8) & 0xFF,
                                    kValidFileDate & 0xFF };
    return updfile::makeUpdFile ("1.23", stamp, seed);
}

inline void writeBytes (const juce::File& f, const std::vector<std::uint8_t>& bytes)
{
    f.replaceWithData (bytes.data(), bytes.size());
}
