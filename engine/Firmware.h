#pragma once

#include <cstdint>
#include <string>

// A firmware as the controller and the update file each name it: the version
// text ("1.23") and the date stamp, BCD CC YY MM DD.
struct Firmware
{
    std::string version;
    std::uint32_t date = 0;
    bool known = false; // false where nothing was read
};
