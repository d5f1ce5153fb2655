/*
 * Gives each interface key a plug-in number from a counter that only rises; a listing without the
 * key, a removal, or an arrival not held open drops it, so the next sight gets a new one.
 */
#include "hid/windows/HidPlugInNumbers.h"

std::int32_t HidPlugInNumbers::numberOf (const std::string& key)
{
    const auto found = numbers.find (key);
    // The first number given is 1; a dropped key's number is never handed out again.
    return found != numbers.end() ? found->second : (numbers[key] = ++next);
}

void HidPlugInNumbers::listed (const std::vector<std::string>& keys)
{
    std::map<std::string, std::int32_t> stillListed;
    for (const auto& key : keys)
        stillListed[key] = numberOf (key);
    numbers = std::move (stillListed);
}

void HidPlugInNumbers::arrived (const std::string& key, bool earlierHeldOpen)
{
    if (! earlierHeldOpen)
        numbers.erase (key);
}

void HidPlugInNumbers::removed (const std::string& key)
{
    numbers.erase (key);
}
