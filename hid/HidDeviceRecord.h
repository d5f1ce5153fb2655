#pragma once

#include "hid/HidPlatform.h"

#include <array>
#include <optional>
#include <string>

// What every backend keeps per device besides its system's handles, with the
// operations on it that no system changes: the properties and the location
// read when the device was first seen, and the notifications the link set.
// Each backend's HidDevice derives from it. Message thread only.
struct HidDeviceRecord
{
    std::string location; // "1-2.3"; "" for a device not on USB
    std::array<std::optional<std::int32_t>, 5> properties; // indexed by HidProperty

    bool removalPending = true; // the removal notification has not run yet
    HidRemovalCallback removalCallback = nullptr;
    void* removalContext = nullptr;
    HidReportCallback reportCallback = nullptr;
    void* reportContext = nullptr;
    std::uint8_t* reportBuffer = nullptr;
    std::size_t reportSize = 0;

    void setProperty (HidProperty property, std::int32_t value);
    // False when the property was not read.
    bool property (HidProperty property, std::int32_t& value) const;

    // A null callback clears the notification (and forgets its context).
    void setRemovalCallback (HidRemovalCallback callback, void* context);
    void setInputCallback (std::uint8_t* buffer, std::size_t size, HidReportCallback callback, void* context);

    // Runs the input notification with one report, copied into the link's
    // buffer (cut at its size) unless it was read there; without a
    // notification the report is dropped.
    void deliverReport (void* sender, const std::uint8_t* report, std::size_t length);

    // Runs the removal notification, once; `sender` is the device's reference.
    void deliverRemoval (void* sender);
};
