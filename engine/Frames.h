#pragma once

#include <cstddef>
#include <cstdint>

#include "hid/MakerIds.h"

// Request frames of the controller's update protocol and the decoding of its
// answers. A frame is 64 bytes: command, sub-command, parameters; every
// multi-byte parameter is little-endian; unnamed bytes are zero.
namespace frames
{
constexpr size_t kFrameSize = kHidReportSize; // one frame is one report
constexpr size_t kPieceSize = 62;          // data bytes carried by one data request
constexpr std::uint32_t kBlockSize = 0x20000;

constexpr std::uint8_t kDeviceCmd = 0xF0;
enum Sub : std::uint8_t
{
    SUB_MODE = 0x00, SUB_VERSION = 0x01, SUB_BLOCK_START = 0x02, SUB_DATA = 0x03,
    SUB_CHECKSUM = 0x04, SUB_BLOCK_STATUS = 0x05, SUB_END = 0x06, SUB_LAST_LENGTH = 0x07,
    SUB_UPDATE_START = 0x08,
};
enum Answer : std::uint8_t
{
    ANS_ACCEPTED = 0x80, ANS_REFUSED = 0x81, ANS_VERSION = 0x82,
    ANS_BUSY = 0x83, ANS_BUSY_TOO = 0x84, ANS_BLOCK_DONE = 0x85,
};

void deviceRequest (std::uint8_t* frame, std::uint8_t sub);
void regionRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint8_t sub, std::uint32_t address, std::uint32_t length);
void dataRequest (std::uint8_t* frame, std::uint8_t cmd, const std::uint8_t* data, size_t n);
void lastLengthRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint8_t n);
void checksumRequest (std::uint8_t* frame, std::uint8_t cmd, std::uint32_t sum);
void blockStatusRequest (std::uint8_t* frame, std::uint8_t cmd);

std::uint32_t blockSum (const std::uint8_t* data, size_t length);

// Length of the block that starts `sent` bytes into an image of `size` bytes.
std::uint32_t blockLength (std::int64_t size, std::int64_t sent);

// The status ID that a refusal gives, by the request refused and its reason.
enum class Refused { ModeQuery, Checksum, BlockStatus, Other };
int refusalStatus (Refused request, std::uint8_t reason);

// A version answer: date stamp (bytes 2..5, big-endian) and whether each
// byte is within its bound. Bytes 7..10 all 0xFF (no version text) are
// rewritten in place as "0.00".
constexpr size_t kStampAt = 2;
std::uint32_t versionAnswerStamp (const std::uint8_t* answer);
bool stampInRange (const std::uint8_t* answer);
void replaceBlankVersion (std::uint8_t* answer);
}
