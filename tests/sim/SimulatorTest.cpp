/*
 * Exercises the Simulator's update protocol through handle(). An update start at 0x1D0000
 * (sub-command 0x08) opens the update. Each block is opened with 0x02, filled by 62-byte data
 * pieces (0x03) with the last piece's length announced by 0x07, closed by a checksum (0x04) and
 * polled with 0x05 until it reports 0x85; an end of update (0x06) restarts. The helpers build
 * these frames little-endian and chain them in that order. Refusals are 0x81 plus a reason: 1 for
 * order or range, 2 for a checksum mismatch, 3 for a status poll with no pending block, 5 for an
 * unknown command.
 */
#include "support/TestBytes.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <numeric>

using sim::FaultAction;
using sim::RequestKind;
using sim::Simulator;

namespace
{

// Little-endian: v = 0x1D0000 written at offset 2 gives bytes 00 00 1D 00 at offsets 2..5.
void putLe32 (Bytes& f, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + std::size_t (i)] = std::uint8_t (v >> (8 * i));
}

// Block start / update start: cmd, sub, address LE, 0xFF, length LE.
Bytes rangeFrame (std::uint8_t cmd, std::uint8_t sub, std::uint32_t address, std::uint32_t length)
{
    Bytes f = frame ({ cmd, sub });
    putLe32 (f, 2, address);
    // The block start must carry 0xFF here; BlockStartNeedsTheFillByteAndAKnownLength shows the
    // refusal without it.
    f[6] = 0xFF;
    putLe32 (f, 7, length);
    return f;
}

// Sub-command 0x04 with the 32-bit byte sum little-endian from offset 2.
Bytes checksumFrame (std::uint8_t cmd, std::uint32_t sum)
{
    Bytes f = frame ({ cmd, 0x04 });
    putLe32 (f, 2, sum);
    return f;
}

Simulator::Reaction send (Simulator& s, const Bytes& f) { return s.handle (f.data(), f.size()); }

// The one answer of a request; empty when there was none.
Bytes ask (Simulator& s, const Bytes& f)
{
    auto r = send (s, f);
    // Only the first answer is kept; any further answers of the Reaction are dropped.
    return r.answers.empty() ? Bytes {} : r.answers.front();
}

// at (1) throws std::out_of_range when there was no answer, so a silent request makes the test
// error out instead of reading a missing byte.
std::uint8_t statusOf (Simulator& s, const Bytes& f) { return ask (s, f).at (1); }

// Data pieces of 62 bytes; the last piece announced by a length request.
void sendPieces (Simulator& s, std::uint8_t cmd, const Bytes& block)
{
    for (std::size_t i = 0; i < block.size(); i += 62)
    {
        const std::size_t n = std::min<std::size_t> (62, block.size() - i);
        // i + 62 >= size marks the last piece even when it is a full 62 bytes. For 124 bytes, the
        // piece at 62 is last, so a length request of 62 precedes it.
        if (i + 62 >= block.size())
        {
            // An ASSERT in this void helper returns only from sendPieces, so writeBlock's later
            // steps still run after a failure here.
            ASSERT_EQ (statusOf (s, frame ({ cmd, 0x07, std::uint8_t (n) })), 0x80);
        }
        Bytes f = frame ({ cmd, 0x03 });
        // Piece data starts after the command and sub-command bytes, which is why a piece holds 64
        // - 2 = 62 bytes.
        std::copy_n (block.begin() + long (i), n, f.begin() + 2);
        ASSERT_EQ (statusOf (s, f), 0x80) << "piece at " << i;
    }
}

// The uint32_t initial value makes accumulate sum in 32 bits and wrap modulo 2^32, matching the
// 32-bit checksum field.
std::uint32_t sumOf (const Bytes& b) { return std::accumulate (b.begin(), b.end(), std::uint32_t (0)); }

// A whole block, up to the 0x85 of its block status.
void writeBlock (Simulator& s, std::uint8_t cmd, std::uint32_t address, const Bytes& block)
{
    ASSERT_EQ (statusOf (s, rangeFrame (cmd, 0x02, address, std::uint32_t (block.size()))), 0x80);
    sendPieces (s, cmd, block);
    ASSERT_EQ (statusOf (s, checksumFrame (cmd, sumOf (block))), 0x80);
    // Expecting 0x85 on the first poll holds only while no busy polls are set on the simulator.
    ASSERT_EQ (statusOf (s, frame ({ cmd, 0x05 })), 0x85);
}

// A linear congruential step per byte. seed is a copy updated in place, and bits 16..23 become the
// byte, so equal seeds give equal bytes.
Bytes pattern (std::size_t n, std::uint32_t seed)
{
    Bytes b (n);
    for (auto& x : b)
        x = std::uint8_t ((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
}

void startUpdate (Simulator& s, std::uint8_t cmd, std::uint32_t length)
{
    // The update start is always at 0x1D0000; RefusesRequestsOutOfOrderOrOutOfRange shows that a
    // length above 0x10000 is refused.
    ASSERT_EQ (statusOf (s, rangeFrame (cmd, 0x08, 0x1D0000, length)), 0x80);
}
} // namespace

TEST (Simulator, ModeQueryIsAccepted)
{
    Simulator s;
    EXPECT_EQ (ask (s, frame ({ 0xF0, 0x00 })), frame ({ 0xF0, 0x80 }));
}

TEST (Simulator, VersionAnswerCarriesFlashDateAndVersion)
{
    // Untouched flash is all 0xFF, so the date and version fields of the answer read 0xFF.
    Simulator erased;
    EXPECT_EQ (ask (erased, frame ({ 0xF0, 0x01 })),
               frame ({ 0xF0, 0x82, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF }));

    Simulator s;
    // The date 0x20240131 appears as bytes 20 24 01 31 in the answer. The flash holds it from
    // 0x1DFFFC and the version text from 0x1D0000, so byte 3 there is '5'.
    s.setDateAndVersion (0x20240131, "1.05");
    EXPECT_EQ (ask (s, frame ({ 0xF0, 0x01 })),
               frame ({ 0xF0, 0x82, 0x20, 0x24, 0x01, 0x31, 0, '1', '.', '0', '5' }));
    EXPECT_EQ (s.flash()[0x1DFFFC], 0x20);
    EXPECT_EQ (s.flash()[0x1D0003], '5');
    EXPECT_EQ (s.flashDate(), 0x20240131u);
    EXPECT_EQ (s.flashVersion(), "1.05");
}

TEST (Simulator, LoadFlashReplacesTheWholeFlash)
{
    Simulator s;
    // 0x200000 bytes, the size the flash comparison below expects.
    const Bytes image = pattern (0x200000, 7);
    s.loadFlash (image);
    EXPECT_EQ (s.flash(), image);
}

namespace
{
struct Refused
{
    const char* what;
    // Whether an update start precedes the request.
    bool started;
    Bytes request;
    Bytes answer;
};

// The rows bound the images: image 0 (0xF1) ends at 0x90000, image 1 (0xF2) starts there, and
// image 2 (0xF7) ends at 0x1E0000, since 0x1DFF00 + 0x101 passes that end. Blocks run from 1 byte
// to 0x20000 bytes.
const Refused refusedRequests[] = {
    { "block before update start", false, rangeFrame (0xF1, 0x02, 0, 0x20000), frame ({ 0xF1, 0x81, 1 }) },
    { "update start elsewhere", false, rangeFrame (0xF1, 0x08, 0x1C0000, 0x10000), frame ({ 0xF1, 0x81, 1 }) },
    { "update start too long", false, rangeFrame (0xF2, 0x08, 0x1D0000, 0x10001), frame ({ 0xF2, 0x81, 1 }) },
    { "image 0 block past its end", true, rangeFrame (0xF1, 0x02, 0x80000, 0x10001), frame ({ 0xF1, 0x81, 1 }) },
    { "image 1 block below its start", true, rangeFrame (0xF2, 0x02, 0x8FFFF, 0x100), frame ({ 0xF2, 0x81, 1 }) },
    { "image 2 block past its end", true, rangeFrame (0xF7, 0x02, 0x1DFF00, 0x101), frame ({ 0xF7, 0x81, 1 }) },
    { "block longer than 128 KiB", true, rangeFrame (0xF2, 0x02, 0x90000, 0x20001), frame ({ 0xF2, 0x81, 1 }) },
    { "block of zero bytes", true, rangeFrame (0xF2, 0x02, 0x90000, 0), frame ({ 0xF2, 0x81, 1 }) },
    { "data without a block", true, frame ({ 0xF2, 0x03, 1, 2 }), frame ({ 0xF2, 0x81, 1 }) },
    { "checksum without a block", true, checksumFrame (0xF2, 0), frame ({ 0xF2, 0x81, 1 }) },
    { "status without a block", true, frame ({ 0xF2, 0x05 }), frame ({ 0xF2, 0x81, 3 }) },
    { "unknown sub-command", true, frame ({ 0xF0, 0x09 }), frame ({ 0xF0, 0x81, 5 }) },
    { "unknown command byte", true, frame ({ 0xF3, 0x00 }), frame ({ 0xF3, 0x81, 5 }) },
};
} // namespace

TEST (Simulator, RefusesRequestsOutOfOrderOrOutOfRange)
{
    for (const auto& c : refusedRequests)
    {
        Simulator s;
        if (c.started)
            startUpdate (s, 0xF1, 0x10000);
        EXPECT_EQ (ask (s, c.request), c.answer) << c.what;
        EXPECT_EQ (s.counters().refusals, 1) << c.what;
    }
}

TEST (Simulator, BlockStartNeedsTheFillByteAndAKnownLength)
{
    Simulator s;
    startUpdate (s, 0xF1, 0x10000);
    Bytes noFill = rangeFrame (0xF2, 0x02, 0x90000, 0x100);
    noFill[6] = 0x00;
    EXPECT_EQ (ask (s, noFill), frame ({ 0xF2, 0x81, 1 }));
    // A length request with no block open is refused with reason 1, like data or a checksum.
    EXPECT_EQ (ask (s, frame ({ 0xF2, 0x07, 63 })), frame ({ 0xF2, 0x81, 1 })) << "no block open";
    ASSERT_EQ (statusOf (s, rangeFrame (0xF2, 0x02, 0x90000, 0x100)), 0x80);
    // Once the block is open, announced lengths of 0 and 63 are refused, since neither fits a
    // 62-byte piece.
    EXPECT_EQ (ask (s, frame ({ 0xF2, 0x07, 0 })), frame ({ 0xF2, 0x81, 1 }));
    EXPECT_EQ (ask (s, frame ({ 0xF2, 0x07, 63 })), frame ({ 0xF2, 0x81, 1 }));
    // Data for image 2 is refused while the open block belongs to image 1.
    EXPECT_EQ (ask (s, frame ({ 0xF7, 0x03 })), frame ({ 0xF7, 0x81, 1 })) << "data of another image";
}

TEST (Simulator, ChecksumMismatchIsRefusedWithReasonTwo)
{
    const Bytes block = pattern (200, 3);
    struct Case
    {
        const char* what;
        std::size_t bytesSent;
        std::uint32_t sum;
    };
    const Case cases[] = { { "wrong sum", 200, sumOf (block) + 1 },
                           { "bytes missing", 186, sumOf (Bytes (block.begin(), block.begin() + 186)) } };
    for (const auto& c : cases)
    {
        Simulator s;
        startUpdate (s, 0xF1, 0x10000);
        ASSERT_EQ (statusOf (s, rangeFrame (0xF2, 0x02, 0x90000, 200)), 0x80);
        sendPieces (s, 0xF2, Bytes (block.begin(), block.begin() + long (c.bytesSent)));
        EXPECT_EQ (ask (s, checksumFrame (0xF2, c.sum)), frame ({ 0xF2, 0x81, 2 })) << c.what;
        // A refused checksum leaves no block pending, so the following poll gets reason 3 and the
        // flash stays 0xFF.
        EXPECT_EQ (ask (s, frame ({ 0xF2, 0x05 })), frame ({ 0xF2, 0x81, 3 })) << c.what << ": nothing pending";
        EXPECT_EQ (s.counters().blocksWritten, 0);
        EXPECT_EQ (s.flash()[0x90000], 0xFF);
    }
}

TEST (Simulator, BusyPollsPrecedeTheWrite)
{
    Simulator s;
    // With three busy polls, the poll answers below run 0x83, 0x84, 0x83 before 0x85, and the
    // block reaches flash only with the 0x85.
    s.setBusyPolls (3);
    startUpdate (s, 0xF1, 0x10000);
    const Bytes block = pattern (100, 9);
    ASSERT_EQ (statusOf (s, rangeFrame (0xF7, 0x02, 0x1D0000, 100)), 0x80);
    sendPieces (s, 0xF7, block);
    ASSERT_EQ (statusOf (s, checksumFrame (0xF7, sumOf (block))), 0x80);

    const std::uint8_t expected[] = { 0x83, 0x84, 0x83 };
    for (auto busy : expected)
    {
        EXPECT_EQ (ask (s, frame ({ 0xF7, 0x05 })), frame ({ 0xF7, busy }));
        EXPECT_EQ (s.flash()[0x1D0000], 0xFF) << "written while still busy";
    }
    EXPECT_EQ (ask (s, frame ({ 0xF7, 0x05 })), frame ({ 0xF7, 0x85 }));
    EXPECT_TRUE (std::equal (block.begin(), block.end(), s.flash().begin() + 0x1D0000));
    // polls counts all four polls; busyAnswers counts only the three busy ones.
    EXPECT_EQ (s.counters().polls, 4);
    EXPECT_EQ (s.counters().busyAnswers, 3);
    EXPECT_EQ (s.counters().blocksWritten, 1);
}

TEST (Simulator, FullUpdateWritesEveryBlockByteForByte)
{
    Simulator s;
    s.setDateAndVersion (0x20200101, "1.00");
    const Bytes image = pattern (0x200000, 42);
    startUpdate (s, 0xF1, 0x10000);
    struct Region
    {
        std::uint8_t cmd;
        std::uint32_t begin, size;
    };
    // Image 0 needs five blocks (the last of 0x10000), image 1 four and image 2 one, which gives
    // the ten blocks checked below.
    for (const Region r : { Region { 0xF1, 0, 0x90000 }, Region { 0xF2, 0x90000, 0x80000 }, Region { 0xF7, 0x1D0000, 0x10000 } })
        for (std::uint32_t at = 0; at < r.size; at += 0x20000)
        {
            // Caps the last block of a region at what remains, e.g. 0x90000 - 0x80000 = 0x10000
            // for image 0.
            const std::uint32_t n = std::min<std::uint32_t> (0x20000, r.size - at);
            writeBlock (s, r.cmd, r.begin + at, Bytes (image.begin() + r.begin + at, image.begin() + r.begin + at + n));
        }
    EXPECT_EQ (s.counters().blocksWritten, 10);
    // 0x0..0x110000 spans images 0 and 1 (0x90000 + 0x80000); 0x1D0000..0x1E0000 spans image 2.
    for (const auto& [from, to] : { std::pair { 0x0, 0x110000 }, std::pair { 0x1D0000, 0x1E0000 } })
        EXPECT_TRUE (std::equal (image.begin() + from, image.begin() + to, s.flash().begin() + from)) << from;
    EXPECT_EQ (s.flash()[0x110000], 0xFF) << "outside the images nothing is written";
    EXPECT_EQ (s.flash()[0x1E0000], 0xFF);
    EXPECT_TRUE (s.violations().empty());
}

TEST (Simulator, BlockWhoseLengthIsAMultipleOfTheDataPiece)
{
    Simulator s;
    startUpdate (s, 0xF2, 0x1000);
    // 124 = 2 × 62, so the block takes two data pieces and one length request, and the byte after
    // the block stays 0xFF.
    writeBlock (s, 0xF2, 0x90000, pattern (124, 5));
    EXPECT_EQ (s.counters().byKind[std::size_t (RequestKind::LastLength)], 1);
    EXPECT_EQ (s.counters().byKind[std::size_t (RequestKind::Data)], 2);
    EXPECT_EQ (s.flash()[0x90000 + 124], 0xFF);
}

TEST (Simulator, EndOfUpdateRestartsWithoutAnswer)
{
    Simulator s;
    startUpdate (s, 0xF2, 0x1000);
    // The end of update has no answer but sets restart. It also ends the update, so a block start
    // afterwards is refused.
    auto r = send (s, frame ({ 0xF0, 0x06 }));
    EXPECT_TRUE (r.answers.empty());
    EXPECT_TRUE (r.restart);
    EXPECT_EQ (s.counters().restarts, 1);
    EXPECT_EQ (ask (s, rangeFrame (0xF2, 0x02, 0x90000, 0x100)), frame ({ 0xF2, 0x81, 1 }))
        << "after the restart a new update must be started first";
}

TEST (Simulator, RecordsRequestsAndPaddingViolations)
{
    Simulator s;
    Bytes dirty = frame ({ 0xF0, 0x00 });
    // A non-zero padding byte is recorded as a violation even though the request is still
    // answered.
    dirty[63] = 1;
    send (s, dirty);
    send (s, frame ({ 0xF0, 0x01 }));
    const std::uint8_t shortReq[] = { 0xF0, 0x00 };
    // A 2-byte request is stored padded to a full 64-byte frame and counted as a mode query, but
    // it also adds a violation naming its size.
    s.handle (shortReq, sizeof shortReq);
    ASSERT_EQ (s.requests().size(), 3u);
    EXPECT_EQ (s.requests()[0], dirty);
    EXPECT_EQ (s.requests()[2], frame ({ 0xF0, 0x00 }));
    ASSERT_EQ (s.violations().size(), 2u);
    EXPECT_NE (s.violations()[0].find ("byte 63"), std::string::npos);
    EXPECT_NE (s.violations()[1].find ("2 bytes"), std::string::npos);
    EXPECT_EQ (s.counters().exchanges, 3);
    EXPECT_EQ (s.counters().byKind[std::size_t (RequestKind::ModeQuery)], 2);
}
