/*
 * Turns an updater error ID into the two things the tools print beside it: a four-digit hex form,
 * and a short meaning found by a linear search of a fixed table, with a fallback text for any ID
 * the table lacks.
 */
#include "status/UpdStatus.h"

#include <cstdio>

namespace
{
struct Meaning
{
    int errorId;
    const char* text;
};

// Several IDs share one text; ERR_UNEXPECTED has no entry and reaches the fallback in
// errorMeaning.
constexpr Meaning kMeanings[] = {
    { ERR_FILE_NOT_FOUND, "no update file found" },
    { ERR_FILE_READ, "the update file could not be read" },
    { ERR_FILE_SIZE, "the update file has the wrong size" },
    { ERR_FILE_VERSION, "the update file's version data are malformed" },
    { ERR_FILE_CRC, "the update file's CRC does not match" },
    { ERR_FILE_SIGNATURE, "the update file has no valid signature by the maker" },
    { ERR_DEVICE_VERSION, "the controller's version data are malformed" },
    { ERR_NOT_CONNECTED, "no controller connected" },
    { ERR_NO_ACCESS, "the controller's device node cannot be opened" },
    { ERR_REFUSED_1, "the controller refused" },
    { ERR_FILE_OPEN, "the update file could not be read for the transfer" },
    { ERR_REFUSED_2, "the controller refused" },
    { ERR_REFUSED_3, "the controller refused" },
    { ERR_REFUSED_4, "the controller refused" },
    { ERR_NO_RESPONSE, "the controller did not answer" },
    { ERR_DEVICE_REMOVED, "the controller was removed" },
};
} // namespace

std::string errorIdText (int errorId)
{
    char text[16];
    // Only the low 16 bits are printed, zero-padded to four upper-case digits: 0xE37 gives
    // "0x0E37", 0x12345 gives "0x2345".
    std::snprintf (text, sizeof text, "0x%04X", errorId & 0xFFFF);
    return text;
}

const char* errorMeaning (int errorId)
{
    // A step status such as UPD_IDLE matches no entry and gets the fallback too.
    for (const auto& m : kMeanings)
        if (m.errorId == errorId)
            return m.text;
    return "unexpected answer or state"; // ERR_UNEXPECTED and anything unknown
}
