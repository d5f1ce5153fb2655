#pragma once

#include <string>

// What a HID interface's path and device instance tell without opening the
// device. Pure text: no Windows call, so they are tested everywhere.

// The vendor and product IDs in a USB HID interface's path
// ("\\?\hid#vid_1209&pid_01a0&mi_00#..."), in any case. False when the
// path names none (a Bluetooth or virtual device of another form).
bool hidIdsFromInterfacePath (const std::string& path, int& vendorId, int& productId);

// A location for a controller that Windows gives no USB location path (a
// virtual machine's pass-through): a bus beyond every real one, and ports
// from the device instance ID, so that the name stays the same across
// listings, restarts and runs while the device is passed through the same
// way ("255-37.4").
std::string hidStandInLocation (const std::string& instanceId);
