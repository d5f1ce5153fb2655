#pragma once

#include <string>

// A controller's USB location as people write it and as sysfs names the USB
// device: the bus number, a dash and the ports from the root hub down
// ("1-2.3", "3-17"). It names one place on the machine: unlike the packed
// LocationID (one hexadecimal digit per port) it keeps ports above 15.

// True for a bus and ports, each a decimal number from 1 without leading
// zeros, at most seven ports deep (USB's limit of tiers).
bool hidLocationValid (const std::string& text);

// Bus order: by bus, then port by port, a place before the places behind it
// ("1-2" < "1-2.1" < "1-3" < "1-17"). Both texts must be valid.
bool hidLocationBefore (const std::string& a, const std::string& b);
