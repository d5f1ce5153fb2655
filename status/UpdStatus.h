#pragma once

#include <atomic>
#include <string>

// The single status of the updater: 0..7 are the steps of the update thread,
// 0xE01..0xE41 are error IDs shown to the user as "Error ID: 0x0Exx".
enum UpdStatus_t : int
{
    UPD_IDLE = 0,
    UPD_READY = 1,
    UPD_START = 2,
    UPD_BLOCK_BEGIN = 3,
    UPD_BLOCK_DATA = 4,
    UPD_BLOCK_SUM = 5,
    UPD_BLOCK_POLL = 6,
    UPD_COMPLETE = 7,

    ERR_FILE_NOT_FOUND = 0xE01,
    ERR_FILE_READ = 0xE02,
    ERR_FILE_SIZE = 0xE03,
    ERR_FILE_VERSION = 0xE04,
    ERR_FILE_CRC = 0xE05,
    ERR_FILE_SIGNATURE = 0xE06, // no valid signature by one of the maker's keys (when the build holds keys)
    ERR_DEVICE_VERSION = 0xE11,
    ERR_NOT_CONNECTED = 0xE21,
    ERR_NO_ACCESS = 0xE22, // a controller is there but its node cannot be opened
    ERR_REFUSED_1 = 0xE31,
    ERR_FILE_OPEN = 0xE32,
    ERR_REFUSED_2 = 0xE33,
    ERR_REFUSED_3 = 0xE34,
    ERR_REFUSED_4 = 0xE35,
    ERR_NO_RESPONSE = 0xE36,
    ERR_DEVICE_REMOVED = 0xE37,
    ERR_UNEXPECTED = 0xE41,
};

using StatusCell = std::atomic<int>;

inline bool isErrorStatus (int s)      { return s >= ERR_FILE_NOT_FOUND && s <= ERR_UNEXPECTED; }
inline bool isFileError (int s)        { return s >= ERR_FILE_NOT_FOUND && s <= ERR_FILE_SIGNATURE; }
inline bool isRunningStatus (int s)    { return s >= UPD_READY && s <= UPD_BLOCK_POLL; }
inline bool isTransferStatus (int s)   { return s >= UPD_BLOCK_BEGIN && s <= UPD_BLOCK_POLL; }

// An error ID as the user sees it: 0xE37 -> "0x0E37".
std::string errorIdText (int errorId);
// What an error ID means, in the words the tools print beside it.
const char* errorMeaning (int errorId);

// Stores `value` unless the cell holds ERR_DEVICE_REMOVED: a removal, once
// recorded by the message thread, must survive whatever the update thread was
// about to write. The compare-and-swap makes that hold under races.
// Returns false when the removal was found and nothing was stored.
inline bool storeStatus (StatusCell& cell, int value)
{
    int current = cell.load();
    while (current != ERR_DEVICE_REMOVED)
        if (cell.compare_exchange_weak (current, value))
            return true;
    return false;
}

// The removal callback's own store: only while an update is running (1..6).
inline bool markDeviceRemoved (StatusCell& cell)
{
    int current = cell.load();
    while (isRunningStatus (current))
        if (cell.compare_exchange_weak (current, ERR_DEVICE_REMOVED))
            return true;
    return false;
}
