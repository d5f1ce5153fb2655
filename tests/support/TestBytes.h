#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Reports, requests, flash ranges and files as the tests compare them.
using Bytes = std::vector<std::uint8_t>;

// A 64-byte request or report: the given leading bytes, zeros after them.
inline Bytes frame (std::initializer_list<std::uint8_t> head)
{
    Bytes f (64, 0);
    std::copy (head.begin(), head.end(), f.begin());
    return f;
}
