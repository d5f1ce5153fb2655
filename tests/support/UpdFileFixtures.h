#pragma once

#include "updfile/UpdFileWriter.h"
#include <juce_core/juce_core.h>
#include <vector>

// A valid update file (version 1.23, date 2026-12-12) to start each case from.
inline std::vector<std::uint8_t> validUpdBytes (std::uint64_t seed = 3)
{
    const std::uint8_t stamp[4] = { 0x20, 0x26, 0x12, 0x12 };
    return updfile::makeUpdFile ("1.23", stamp, seed);
}

inline void writeBytes (const juce::File& f, const std::vector<std::uint8_t>& bytes)
{
    f.replaceWithData (bytes.data(), bytes.size());
}
