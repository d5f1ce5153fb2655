/*
 * Reads vendor and product IDs out of a HID interface path by text search, and hashes a device
 * instance ID into a fixed pseudo-location for devices without a real one.
 */
#include "hid/windows/HidInterfacePaths.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace
{
// The four hexadecimal digits after `tag` ("vid_", "pid_"), or -1.
int hexAfter (const std::string& lower, const std::string& tag)
{
    const auto at = lower.find (tag);
    // The four digits must fit inside the string, or the tag counts as absent.
    if (at == std::string::npos || at + tag.size() + 4 > lower.size())
        return -1;
    const std::string digits = lower.substr (at + tag.size(), 4);
    for (char c : digits)
        if (! std::isxdigit (static_cast<unsigned char> (c)))
            return -1;
    return (int) std::strtol (digits.c_str(), nullptr, 16);
}
} // namespace

bool hidIdsFromInterfacePath (const std::string& path, int& vendorId, int& productId)
{
    std::string lower;
    // Lowercasing the path lets upper-case "VID_" match as well.
    for (char c : path)
        lower += (char) std::tolower (static_cast<unsigned char> (c));
    // The product tag includes the '&' that follows the vendor digits in the usual form.
    const int vendor = hexAfter (lower, "vid_"), product = hexAfter (lower, "&pid_");
    if (vendor < 0 || product < 0)
        return false;
    vendorId = vendor;
    productId = product;
    return true;
}

// FNV-1a of the instance ID, case folded as Windows' names are.
std::string hidStandInLocation (const std::string& instanceId)
{
    std::uint32_t hash = 2166136261u;
    for (char c : instanceId)
        hash = (hash ^ (std::uint8_t) std::toupper (static_cast<unsigned char> (c))) * 16777619u;
    // The remainder and the quotient of the hash each map into 1..127, so neither port is ever 0.
    const unsigned first = hash % 127 + 1, second = (hash / 127) % 127 + 1;
    return "255-" + std::to_string (first) + "." + std::to_string (second);
}
