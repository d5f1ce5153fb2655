/*
 * Builds request frames into a caller's 64-byte buffer and decodes parts of the controller's
 * answers. Each builder first zeroes the whole frame and writes the command and sub-command, then
 * puts its parameters at fixed offsets, little-endian. Block length and byte sum give the values
 * sent with each block, and the version-answer helpers apply the update file's date-stamp rules.
 */
#include "engine/Frames.h"
#include "status/UpdStatus.h"
#include "updfile/UpdFileFormat.h"

#include <algorithm>
#include <cstring>

namespace frames
{
namespace
{
void start (std::uint8_t* frame, std::uint8_t cmd, std::uint8_t sub)
{
    // Zeroing first keeps every byte that a builder does not set at zero.
    std::memset (frame, 0, kFrameSize);
    frame[0] = cmd;
    frame[1] = sub;
}

void putLE32 (std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}
}

void deviceRequest (std::uint8_t* frame, std::uint8_t sub)
{
    start (frame, kDeviceCmd, sub);
}

void regionRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint8_t sub, std::uint32_t address, std::uint32_t length)
{
    start (frame, cmd, sub);
    putLE32 (frame + 2, address);
    // Byte 6 sits between the address (bytes 2..5) and the length (bytes 7..10) and is always
    // 0xFF.
    frame[6] = 0xFF;
    putLE32 (frame + 7, length);
}

void dataRequest (std::uint8_t* frame, std::uint8_t cmd, const std::uint8_t* data, size_t n)
{
    start (frame, cmd, SUB_DATA);
    // At most 62 bytes fill bytes 2..63; a shorter last piece leaves the rest zero.
    std::memcpy (frame + 2, data, std::min (n, kPieceSize));
}

void lastLengthRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint8_t n)
{
    start (frame, cmd, SUB_LAST_LENGTH);
    frame[2] = n;
}

void checksumRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint32_t sum)
{
    start (frame, cmd, SUB_CHECKSUM);
    putLE32 (frame + 2, sum);
}

void blockStatusRequest (std::uint8_t* frame, std::uint8_t cmd)
{
    start (frame, cmd, SUB_BLOCK_STATUS);
}

std::uint32_t blockSum (const std::uint8_t* data, size_t length)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

std::uint32_t blockLength (std::int64_t size, std::int64_t sent)
{
    // Capped at 0x20000: size 0x30000 with 0x20000 sent gives 0x10000.
    return (std::uint32_t) std::min<std::int64_t> (size - sent, kBlockSize);
}

int refusalStatus (Refused request, std::uint8_t reason)
{
    switch (request)
    {
        case Refused::ModeQuery:
        {
            static const int byReason[] = { ERR_REFUSED_1, ERR_REFUSED_2, ERR_REFUSED_3, ERR_REFUSED_4 };
            // Reasons 1..4 index the table; 0 or above 4 is unexpected.
            return (reason >= 1 && reason <= 4) ? byReason[reason - 1] : ERR_UNEXPECTED;
        }
        case Refused::Checksum:    return reason == 2 ? ERR_REFUSED_2 : ERR_UNEXPECTED;
        case Refused::BlockStatus: return reason == 3 ? ERR_REFUSED_3 : reason == 4 ? ERR_REFUSED_4 : ERR_UNEXPECTED;
        case Refused::Other:       break;
    }
    return ERR_UNEXPECTED;
}

// The device reports its date stamp in the update file's form: the file's
// rules read and bound it.
std::uint32_t versionAnswerStamp (const std::uint8_t* answer)
{
    return updfile::readBigEndian32 (answer + kStampAt);
}

bool stampInRange (const std::uint8_t* answer)
{
    return updfile::dateStampFault (answer + kStampAt) < 0;
}

void replaceBlankVersion (std::uint8_t* answer)
{
    // Only all four bytes at 0xFF count as blank; partly blank text is kept.
    if (answer[7] == 0xFF && answer[8] == 0xFF && answer[9] == 0xFF && answer[10] == 0xFF)
        std::memcpy (answer + 7, "0.00", 4);
}
}
