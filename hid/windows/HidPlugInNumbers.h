#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Windows keeps no plug-in number like USB's device address that the link
// could read, so each interface path gets one when it is first seen and
// keeps it while that plug-in stays. Windows keeps the path of a controller
// swapped in at the same port (and Wine names devices by serial number), so
// the path alone cannot tell the next plug-in: a removal, a listing without
// the path, or an arrival at it ends the number, and the next sight gets a
// new one. Pure bookkeeping, so it is tested everywhere; one owner thread.
class HidPlugInNumbers
{
public:
    // The number of the plug-in at this interface path (its key), given
    // when first seen.
    std::int32_t numberOf (const std::string& key);

    // A listing of the interfaces present: those it does not hold have left.
    void listed (const std::vector<std::string>& keys);

    // Windows told of an interface arriving at this path: a new plug-in,
    // whose earlier one left unheard. Only while a link holds the earlier
    // one open is it left to the link, whose handle fails if it went.
    void arrived (const std::string& key, bool earlierHeldOpen);

    // Windows told of the interface leaving.
    void removed (const std::string& key);

private:
    std::map<std::string, std::int32_t> numbers;
    std::int32_t next = 0;
};
