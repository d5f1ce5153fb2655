/*
 * Turns a Windows location path into a USB port chain and then into "bus-ports" text. The path is
 * split at '#', and everything before the first USBROOT(...) element becomes the host key. The
 * USB(n) numbers after it become ports. hidLocationFromChain numbers hosts by their sorted
 * position, so the same set of host controllers always gives the same bus numbers.
 */
#include "hid/windows/HidLocationPaths.h"

#include <algorithm>
#include <cstdlib>

namespace
{
std::vector<std::string> elementsOf (const std::string& path)
{
    std::vector<std::string> elements;
    std::size_t at = 0;
    // Using <= means a trailing '#' produces a final empty element, and an empty path produces one
    // empty element.
    while (at <= path.size())
    {
        const std::size_t end = std::min (path.find ('#', at), path.size());
        elements.push_back (path.substr (at, end - at));
        at = end + 1;
    }
    return elements;
}

// The number of "NAME(n)", or 0 when the element is not that name with a
// decimal number from 1.
unsigned long numberIn (const std::string& element, const std::string& name)
{
    const std::string open = name + "(";
    // The size check asks for at least one digit and the ')'.
    if (element.size() < open.size() + 2 || element.compare (0, open.size(), open) != 0 || element.back() != ')')
        return 0;
    const std::string digits = element.substr (open.size(), element.size() - open.size() - 1);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of ("0123456789") != std::string::npos)
        return 0;
    return std::strtoul (digits.c_str(), nullptr, 10);
}

bool isRootHub (const std::string& element)
{
    return element.compare (0, 8, "USBROOT(") == 0 && element.back() == ')';
}
} // namespace

bool hidParseLocationPath (const std::string& path, UsbPortChain& chain)
{
    const auto elements = elementsOf (path);
    const auto root = std::find_if (elements.begin(), elements.end(), isRootHub);
    // A root hub in the first element leaves no host text, so the path is rejected.
    if (root == elements.end() || root == elements.begin())
        return false;
    chain = {};
    for (auto e = elements.begin(); e != root; ++e)
        chain.host += (e == elements.begin() ? "" : "#") + *e;
    for (auto e = root + 1; e != elements.end(); ++e)
    {
        const unsigned long port = numberIn (*e, "USB");
        // The chain ends at the first element that is not USB(n).
        if (port == 0)
            break; // the device's own interfaces (USBMI) and beyond
        chain.ports.push_back (port);
    }
    return ! chain.ports.empty();
}

std::string hidLocationFromChain (const UsbPortChain& chain, std::vector<std::string> hosts)
{
    std::sort (hosts.begin(), hosts.end());
    // For example, with hosts {"B","A"} and host "B", sorting gives index 1, so "2-". A host not
    // in the list gets the size plus one.
    const auto found = std::find (hosts.begin(), hosts.end(), chain.host);
    std::string text = std::to_string ((found - hosts.begin()) + 1) + "-";
    for (std::size_t i = 0; i < chain.ports.size(); ++i)
        text += (i == 0 ? "" : ".") + std::to_string (chain.ports[i]);
    return text;
}
