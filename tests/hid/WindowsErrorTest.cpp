#include "hid/windows/HidRecords.h"

#include <gtest/gtest.h>

// Windows' error codes as the link's results: what the engine and the
// command say depends on "gone" being told from "refused" and "busy".

TEST (WindowsErrorTest, ErrorCodesGiveTheLinksResults)
{
    const std::pair<DWORD, HidResult> cases[] = {
        { ERROR_SUCCESS, kHidSuccess },
        { 433, kHidErrorNoDevice },              // ERROR_NO_SUCH_DEVICE: the interface's device left
        { 1617, kHidErrorNoDevice },             // ERROR_DEVICE_REMOVED
        { ERROR_OPERATION_ABORTED, kHidErrorNoDevice }, // 995: I/O cancelled as the device left
        { ERROR_GEN_FAILURE, kHidErrorNoDevice },       // 31: a read or write of an unplugged device
        { ERROR_FILE_NOT_FOUND, kHidErrorNoDevice },
        { ERROR_DEVICE_NOT_CONNECTED, kHidErrorNoDevice },
        { ERROR_ACCESS_DENIED, kHidErrorNoAccess },     // 5
        { ERROR_SHARING_VIOLATION, kHidErrorBusy },     // 32: opened elsewhere without sharing
        { ERROR_BUSY, kHidErrorBusy },
        { ERROR_IO_PENDING, kHidErrorWouldBlock },
        { WAIT_TIMEOUT, kHidErrorWouldBlock },
        { ERROR_NOT_ENOUGH_MEMORY, kHidErrorNoResources },
        { ERROR_INVALID_HANDLE, kHidErrorBadArgument },
        { ERROR_CRC, kHidErrorOther },
    };
    for (const auto& [error, result] : cases)
        EXPECT_EQ (hidResultFromWinError (error), result) << "error " << error;
}
