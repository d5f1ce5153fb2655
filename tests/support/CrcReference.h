#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/XMODEM the slow, obvious way: the reference the fast one must equal.
inline std::uint16_t crcBitByBit (const std::uint8_t* data, size_t n)
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= (std::uint16_t) (data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (std::uint16_t) ((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}
