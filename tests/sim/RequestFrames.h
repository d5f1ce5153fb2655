#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A 64-byte request: the given leading bytes, zeros after them.
inline Bytes frame (std::initializer_list<std::uint8_t> head)
{
    Bytes f (64, 0);
    std::copy (head.begin(), head.end(), f.begin());
    return f;
}
