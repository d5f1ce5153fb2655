/*
 * Turns a HidResult into words for messages, and picks the backend every caller gets: a table set
 * through hidReplacePlatform, or else the system's own.
 */
#include "hid/HidPlatform.h"

#include <atomic>

const char* hidResultText (HidResult result)
{
    switch (result)
    {
        case kHidSuccess:          return "success";
        case kHidErrorNoAccess:    return "permission denied";
        case kHidErrorNoDevice:    return "no such device";
        case kHidErrorBusy:        return "device busy";
        case kHidErrorWouldBlock:  return "would block";
        case kHidErrorShortWrite:  return "report only partly written";
        case kHidErrorNoResources: return "out of descriptors or memory";
        case kHidErrorBadArgument: return "bad argument";
        case kHidErrorTimedOut:    return "timed out";
        case kHidErrorTransfer:    return "USB transfer failed";
        case kHidErrorOther:       break;
    }
    // kHidErrorOther, and any value outside the enumeration, ends here.
    return "system error";
}

namespace
{
// Read by setReport on the update thread too.
std::atomic<const HidPlatform*> gReplacement { nullptr };
} // namespace

const HidPlatform& hidPlatform()
{
    // Loaded once, so the table tested for null is the same one that is returned, even if a
    // replacement is stored meanwhile.
    const HidPlatform* replacement = gReplacement.load();
    return replacement != nullptr ? *replacement : hidSystemPlatform();
}

void hidReplacePlatform (const HidPlatform* replacement)
{
    gReplacement.store (replacement);
}
