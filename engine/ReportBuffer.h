#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/Frames.h"

// The copy of the last input report. The message thread writes it when a
// report arrives (or clears it on quit) while the update thread may still
// read the previous answer: bytes are atomics so the two never race.
class ReportBuffer
{
public:
    static constexpr size_t kSize = frames::kFrameSize;

    // Replaces bytes 0..n-1; later bytes keep what they held.
    void write (const std::uint8_t* data, size_t n)
    {
        for (size_t i = 0; i < n && i < kSize; ++i)
            m_bytes[i].store (data[i], std::memory_order_relaxed);
    }
    void clear()
    {
        for (auto& b : m_bytes)
            b.store (0, std::memory_order_relaxed);
    }
    std::uint8_t operator[] (size_t i) const { return m_bytes[i].load (std::memory_order_relaxed); }
    void set (size_t i, std::uint8_t v)      { m_bytes[i].store (v, std::memory_order_relaxed); }

    std::array<std::uint8_t, kSize> snapshot() const
    {
        std::array<std::uint8_t, kSize> out {};
        for (size_t i = 0; i < kSize; ++i)
            out[i] = (*this)[i];
        return out;
    }

private:
    std::array<std::atomic<std::uint8_t>, kSize> m_bytes {};
};
