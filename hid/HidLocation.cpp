/*
 * Parses a USB location text into its numbers, bus first, then checks it against the port limit
 * and orders two locations by number, so "1-17" comes after "1-3".
 */
#include "hid/HidLocation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
constexpr std::size_t kMaxPorts = 7;

// The numbers of a location, bus first; empty when the text is not one.
std::vector<unsigned long> numbersOf (const std::string& text)
{
    std::vector<unsigned long> numbers;
    std::size_t at = 0;
    // After the last field, at becomes size + 1, which ends the loop; "1-2." instead reaches an
    // empty field at the end and is rejected.
    while (at <= text.size())
    {
        const char separator = numbers.empty() ? '-' : '.';
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const bool last = end == text.size();
        // Rejects an empty field, a field longer than three digits, a leading zero, and a field
        // followed by anything but its separator: '-' after the bus, '.' after each port.
        if (end == at || end - at > 3 || text[at] == '0' || (! last && text[end] != separator))
            return {};
        numbers.push_back (std::strtoul (text.substr (at, end - at).c_str(), nullptr, 10));
        if (numbers.size() == 1 && last)
            return {}; // a bus alone is no place
        at = end + 1;
    }
    return numbers;
}
} // namespace

bool hidLocationValid (const std::string& text)
{
    const auto numbers = numbersOf (text);
    return numbers.size() >= 2 && numbers.size() <= kMaxPorts + 1;
}

bool hidLocationBefore (const std::string& a, const std::string& b)
{
    const auto x = numbersOf (a), y = numbersOf (b);
    // A prefix sorts first, so {1,2} comes before {1,2,1}.
    return std::lexicographical_compare (x.begin(), x.end(), y.begin(), y.end());
}
