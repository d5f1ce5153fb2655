#include "hid/HidLocation.h"

#include "hid/linux/HidRecords.h"

// The LocationID keeps the bus in bits 31..24 and one port per hexadecimal
// digit from bit 23 down; ports start at 1, so the first 0 digit ends the path.
std::string hidLocationText (long location)
{
    if (location == 0)
        return {};
    std::string text = std::to_string ((location >> 24) & 0xFF) + "-";
    for (int shift = 20; shift >= 0; shift -= 4)
    {
        const long port = (location >> shift) & 0xF;
        if (port == 0)
            break;
        text += (shift == 20 ? "" : ".") + std::to_string (port);
    }
    return text;
}

bool hidLocationFromText (const std::string& text, long& location)
{
    const auto dash = text.find ('-');
    if (dash == std::string::npos || dash == 0)
        return false;
    std::int32_t packed = 0;
    const std::string bus = text.substr (0, dash), path = text.substr (dash + 1);
    if (! hidParseLocation (bus.c_str(), path.c_str(), packed))
        return false;
    location = static_cast<long> (static_cast<std::uint32_t> (packed));
    // Ports above 15 or paths deeper than six do not survive the packing.
    return hidLocationText (location) == text;
}
