#include "hid/windows/HidRecords.h"

#include <algorithm>
#include <cwctype>

namespace
{
// ERROR_NO_SUCH_DEVICE, which mingw-w64's winerror.h does not define.
constexpr DWORD kErrorNoSuchDevice = 433;
} // namespace

HidResult hidResultFromWinError (DWORD error)
{
    switch (error)
    {
        case ERROR_SUCCESS:              return kHidSuccess;
        case ERROR_ACCESS_DENIED:        return kHidErrorNoAccess;
        // Another program opened the device without sharing it.
        case ERROR_SHARING_VIOLATION:    return kHidErrorBusy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_GEN_FAILURE:          // what a HID read or write of an unplugged device ends with
        case ERROR_BAD_COMMAND:
        case ERROR_OPERATION_ABORTED:    // the system cancelled the I/O of a device leaving
        case kErrorNoSuchDevice:         // a device interface whose device has left
        case ERROR_DEVICE_REMOVED:       // 1617
            return kHidErrorNoDevice;
        case ERROR_BUSY:                 return kHidErrorBusy;
        case ERROR_IO_PENDING:
        case WAIT_TIMEOUT:               return kHidErrorWouldBlock;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_TOO_MANY_OPEN_FILES:  return kHidErrorNoResources;
        case ERROR_INVALID_HANDLE:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_USER_BUFFER:  return kHidErrorBadArgument;
        default:                         return kHidErrorOther;
    }
}

// Both refusals mean another program has the controller: Windows gives
// every user access to a HID device.
const char* hidAccessHint (HidResult)
{
    return "Close any other program that uses the controller (another updater window or "
           "qdxvemo4-update), or unplug the controller and plug it in again.";
}

// Every account has the same access: what another program holds, it holds
// for all.
const char* hidAccountAccessHint (HidResult refusal)
{
    return refusal == kHidErrorNoAccess || refusal == kHidErrorBusy ? hidAccessHint (refusal) : "";
}

std::string hidPathKey (const std::wstring& path)
{
    std::string key;
    key.reserve (path.size());
    for (wchar_t c : path)
        key += c < 0x80 ? static_cast<char> (std::towlower (c)) : '?';
    return key;
}
