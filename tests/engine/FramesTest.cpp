/*
 * Checks the frame builders against request bytes written out by hand, and the helpers for block
 * lengths and sums. It also checks the table that turns a refusal reason into a status, and the
 * parsing of the version answer. build runs a builder on a 64-byte buffer that is already dirty,
 * so the equality checks also show that the builder writes the whole buffer and leaves no old
 * bytes behind.
 */
#include "engine/Frames.h"
#include "status/UpdStatus.h"

#include "support/TestBytes.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

Bytes build (void (*fill) (std::uint8_t*))
{
    Bytes f (64, 0xAA); // stale contents must be cleared
    fill (f.data());
    return f;
}

struct LaidOut
{
    const char* what;
    Bytes frame;
    Bytes expected;
};

// In a region request, the address is written little-endian into bytes 2 to 5, then 0xFF, then the
// length little-endian into bytes 7 to 10. For example, 0xD0000 becomes 00 00 0D 00 and 0x20000
// becomes 00 00 02 00, which are the offsets the engine fixture's le32 reads.
const LaidOut requestsLaidOut[] = {
    { "mode query", build ([] (std::uint8_t* f) { frames::deviceRequest (f, frames::SUB_MODE); }), frame ({ 0xF0, 0x00 }) },
    { "end of update", build ([] (std::uint8_t* f) { frames::deviceRequest (f, frames::SUB_END); }), frame ({ 0xF0, 0x06 }) },
    { "block start, third block of image 1",
      build ([] (std::uint8_t* f) { frames::regionRequest (f, 0xF2, frames::SUB_BLOCK_START, 0xD0000, 0x20000); }),
      frame ({ 0xF2, 0x02, 0x00, 0x00, 0x0D, 0x00, 0xFF, 0x00, 0x00, 0x02, 0x00 }) },
    { "update start with image 0",
      build ([] (std::uint8_t* f) { frames::regionRequest (f, 0xF1, frames::SUB_UPDATE_START, 0x1D0000, 0x10000); }),
      frame ({ 0xF1, 0x08, 0x00, 0x00, 0x1D, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x00 }) },
    { "update start with image 1",
      build ([] (std::uint8_t* f) { frames::regionRequest (f, 0xF2, frames::SUB_UPDATE_START, 0x1D0000, 0x1000); }),
      frame ({ 0xF2, 0x08, 0x00, 0x00, 0x1D, 0x00, 0xFF, 0x00, 0x10, 0x00, 0x00 }) },
    { "last length", build ([] (std::uint8_t* f) { frames::lastLengthRequest (f, 0xF7, 4); }), frame ({ 0xF7, 0x07, 0x04 }) },
    { "checksum", build ([] (std::uint8_t* f) { frames::checksumRequest (f, 0xF1, 0x01FDFE02); }),
      frame ({ 0xF1, 0x04, 0x02, 0xFE, 0xFD, 0x01 }) },
    { "block status", build ([] (std::uint8_t* f) { frames::blockStatusRequest (f, 0xF2); }), frame ({ 0xF2, 0x05 }) },
    { "last data piece of 4 bytes",
      build ([] (std::uint8_t* f) { const std::uint8_t d[4] = { 1, 2, 3, 4 }; frames::dataRequest (f, 0xF1, d, 4); }),
      frame ({ 0xF1, 0x03, 1, 2, 3, 4 }) },
};
}

TEST (Frames, RequestsAreLaidOutByteForByte)
{
    for (const auto& c : requestsLaidOut)
        EXPECT_EQ (c.frame, c.expected) << c.what;
}

TEST (Frames, FullDataPieceCarriesSixtyTwoBytes)
{
    std::uint8_t data[62];
    for (int i = 0; i < 62; ++i)
        data[i] = (std::uint8_t) (i + 1);
    std::uint8_t f[64];
    // Two header bytes plus 62 data bytes fill all 64.
    frames::dataRequest (f, 0xF2, data, 62);
    EXPECT_EQ (f[0], 0xF2);
    EXPECT_EQ (f[1], 0x03);
    EXPECT_EQ (f[2], 1);
    // Byte 63 holds data[61], which is 62, so the last data byte lands in the frame's last byte.
    EXPECT_EQ (f[63], 62);
}

TEST (Frames, BlocksAndSums)
{
    // Both the second and third calls pass 0 as the second argument, yet they give different
    // lengths, so the result also depends on the first argument.
    EXPECT_EQ (frames::blockLength (0x90000, 0x80000), 0x10000u);
    EXPECT_EQ (frames::blockLength (0x90000, 0), 0x20000u);
    EXPECT_EQ (frames::blockLength (0x1000, 0), 0x1000u);

    std::vector<std::uint8_t> block (0x20000, 0xFF);
    EXPECT_EQ (frames::blockSum (block.data(), block.size()), 0x20000u * 255u); // 33,423,360: no wrap
}

TEST (Frames, RefusalTable)
{
    using R = frames::Refused;
    struct Case { R request; int expected[6]; }; // reasons 1..5, then 9
    const Case cases[] = {
        { R::ModeQuery,   { 0xE31, 0xE33, 0xE34, 0xE35, 0xE41, 0xE41 } },
        { R::Checksum,    { 0xE41, 0xE33, 0xE41, 0xE41, 0xE41, 0xE41 } },
        { R::BlockStatus, { 0xE41, 0xE41, 0xE34, 0xE35, 0xE41, 0xE41 } },
        { R::Other,       { 0xE41, 0xE41, 0xE41, 0xE41, 0xE41, 0xE41 } },
    };
    // Reason 9 lies outside 1 to 5, and every row maps it to 0xE41.
    const std::uint8_t reasons[6] = { 1, 2, 3, 4, 5, 9 };
    for (const auto& c : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (frames::refusalStatus (c.request, reasons[i]), c.expected[i]) << "reason " << (int) reasons[i];
}

TEST (Frames, VersionAnswer)
{
    // Bytes 2 to 5 read in order give 0x20231231, and the four 0xFF bytes at 7 to 10 are what
    // replaceBlankVersion turns into "0.00".
    std::uint8_t a[64] = { 0xF0, 0x82, 0x20, 0x23, 0x12, 0x31, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_TRUE (frames::stampInRange (a));
    EXPECT_EQ (frames::versionAnswerStamp (a), 0x20231231u);
    frames::replaceBlankVersion (a);
    EXPECT_EQ (std::string ((const char*) a + 7, 4), "0.00");

    // Byte 4 is 0x13, which stampInRange rejects. Bytes 8 to 10 are not 0xFF, so the version is
    // not blank even though byte 7 is.
    std::uint8_t partly[64] = { 0xF0, 0x82, 0x20, 0x23, 0x13, 0x01, 0, 0xFF, 0x2E, 0x30, 0x30 };
    EXPECT_FALSE (frames::stampInRange (partly));
    frames::replaceBlankVersion (partly);
    EXPECT_EQ (partly[7], 0xFF) << "only four 0xFF bytes mean no version";
    // Changing both bytes 4 and 5 still gives a stamp that stampInRange rejects.
    partly[4] = 0x01; partly[5] = 0x32;
    EXPECT_FALSE (frames::stampInRange (partly));
}
