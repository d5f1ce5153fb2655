#pragma once

#include <string>

// A controller's USB location as people write it: the bus number, a dash and
// the ports from the root hub down ("1-2.3", as sysfs names the USB device).
// The device link identifies the same place by its packed LocationID.

// "1-2.3" for the LocationID of bus 1, ports 2 and 3; "" for 0 (unknown).
std::string hidLocationText (long location);

// The LocationID of a text as above; false when it is not one.
bool hidLocationFromText (const std::string& text, long& location);
