/*
 * Keeps a device's property values and the link's removal and input notifications, and delivers
 * reports and the removal through them. Setting a notification with a null callback also drops its
 * buffer and context, so the deliver methods then find nothing to call.
 */
#include "hid/HidDeviceRecord.h"

#include <algorithm>

void HidDeviceRecord::setProperty (HidProperty property, std::int32_t value)
{
    properties[static_cast<std::size_t> (property)] = value;
}

bool HidDeviceRecord::property (HidProperty property, std::int32_t& value) const
{
    const auto& stored = properties[static_cast<std::size_t> (property)];
    if (! stored.has_value())
        return false;
    value = *stored;
    return true;
}

void HidDeviceRecord::setRemovalCallback (HidRemovalCallback callback, void* context)
{
    removalCallback = callback;
    removalContext = callback != nullptr ? context : nullptr;
}

void HidDeviceRecord::setInputCallback (std::uint8_t* buffer, std::size_t size, HidReportCallback callback,
                                        void* context)
{
    reportBuffer = callback != nullptr ? buffer : nullptr;
    reportSize = callback != nullptr ? size : 0;
    reportCallback = callback;
    reportContext = callback != nullptr ? context : nullptr;
}

void HidDeviceRecord::deliverReport (void* sender, const std::uint8_t* report, std::size_t length)
{
    if (reportCallback == nullptr || reportBuffer == nullptr)
        return;
    // A report longer than the link's buffer is cut: 70 bytes into a 64-byte buffer deliver 64.
    const std::size_t n = std::min (length, reportSize);
    if (report != reportBuffer)
        std::copy_n (report, n, reportBuffer);
    reportCallback (reportContext, kHidSuccess, sender, kHidReportTypeInput, 0, reportBuffer, static_cast<long> (n));
}

void HidDeviceRecord::deliverRemoval (void* sender)
{
    if (! removalPending || removalCallback == nullptr)
        return;
    // Cleared before the call, so any later delivery, even one started from inside the callback,
    // does nothing.
    removalPending = false;
    removalCallback (removalContext, kHidSuccess, sender);
}
