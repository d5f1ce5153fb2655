/*
 * Simulates the controller's update protocol over a flash image that starts erased to 0xFF. handle
 * passes each request through receive (padding, recording, classifying, noting violations), counts
 * it, consults any fault, then answers through a state machine: an update start, then per block a
 * block start, data pieces with an optional last length before a short final piece, a checksum,
 * and status polls that report busy a set number of times before the block is copied into flash.
 * An end-of-update closes the session with a restart. When following a replay, the replay's
 * reaction replaces the computed one, but the state has still taken the request.
 */
#include "sim/Simulator.h"

#include "sim/Replay.h"

#include <algorithm>
#include <cstring>

namespace sim
{
namespace
{
// The device's own view of the protocol.
constexpr std::uint8_t kDeviceCmd = 0xF0;
// Status values go in byte 1 of an answer; byte 0 echoes the request's command and byte 2 carries
// a refusal reason.
constexpr std::uint8_t kAccepted = 0x80;
constexpr std::uint8_t kRefused = 0x81;
constexpr std::uint8_t kVersionAnswer = 0x82;
// While a summed block waits to be written, busy answers alternate between these two, starting
// with kBusyA.
constexpr std::uint8_t kBusyA = 0x83;
constexpr std::uint8_t kBusyB = 0x84;
constexpr std::uint8_t kBlockDone = 0x85;

// Refusal reasons as this device uses them.
constexpr int kReasonOrder = 1;      // request out of order or out of range
constexpr int kReasonSum = 2;        // checksum or byte count mismatch
constexpr int kReasonNoBlock = 3;    // block status asked with no block pending
constexpr int kReasonUnknown = 5;    // command this device does not know

// kVersionAt opens the 0xF7 region and kDateAt holds its last four bytes (0x1E0000 - 4).
constexpr std::uint32_t kVersionAt = 0x1D0000;
constexpr std::uint32_t kDateAt = 0x1DFFFC;
// A block may carry up to 0x20000 bytes (128 KiB).
constexpr std::uint32_t kMaxBlock = 0x20000;
// Image bytes in one data piece: the report's 64 bytes less command and sub-command.
constexpr int kPiece = 62;

// An image command and the half-open flash range [begin, end) its blocks may write.
struct Region
{
    std::uint8_t cmd;
    std::uint32_t begin;
    std::uint32_t end;
};
constexpr Region kRegions[] = { { 0xF1, 0x000000, 0x090000 },
                                { 0xF2, 0x090000, 0x110000 },
                                { 0xF7, 0x1D0000, 0x1E0000 } };

const Region* regionOf (std::uint8_t cmd)
{
    for (const auto& r : kRegions)
        if (r.cmd == cmd)
            return &r;
    return nullptr;
}

std::uint32_t le32 (const std::uint8_t* p)
{
    return std::uint32_t (p[0]) | std::uint32_t (p[1]) << 8 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[3]) << 24;
}

// Address at 2..5, 0xFF at 6, length at 7..10: true when it lies in the region.
bool rangeInside (const std::uint8_t* req, const Region& region, std::uint32_t maxLength)
{
    // 64-bit sums keep address + length from wrapping: 0xFFFFFFFF plus a length of 1 stays out of
    // range instead of becoming 0.
    const std::uint64_t address = le32 (req + 2);
    const std::uint64_t length = le32 (req + 7);
    // For 0xF2, address 0x100000 with length 0x10000 ends exactly at 0x110000 and passes; one byte
    // more fails.
    return req[6] == 0xFF && length >= 1 && length <= maxLength && address >= region.begin
           && address + length <= region.end;
}
} // namespace

std::vector<std::uint8_t> makeAnswer (std::uint8_t cmd, std::uint8_t status, std::uint8_t reason)
{
    // Every answer is a full report, zero past byte 2.
    std::vector<std::uint8_t> frame (kReportSize, 0);
    frame[0] = cmd;
    frame[1] = status;
    frame[2] = reason;
    return frame;
}

Simulator::Simulator() : m_flash (kFlashSize, 0xFF) {}

void Simulator::setDateAndVersion (std::uint32_t bcdDate, const std::string& version)
{
    // Stored big-endian: 0x12345678 becomes 12 34 56 78 from kDateAt, as flashDate reads it back.
    for (int i = 0; i < 4; ++i)
        m_flash[kDateAt + i] = std::uint8_t (bcdDate >> (24 - 8 * i));
    // Only the first four characters are kept; a shorter version is filled with 0xFF, as erased
    // flash.
    for (std::size_t i = 0; i < 4; ++i)
        m_flash[kVersionAt + i] = i < version.size() ? std::uint8_t (version[i]) : 0xFF;
}

void Simulator::loadFlash (const std::vector<std::uint8_t>& image2MiB)
{
    // Erasing first leaves the rest at 0xFF after a short image; a longer one is cut to the flash
    // size.
    m_flash.assign (kFlashSize, 0xFF);
    std::copy_n (image2MiB.begin(), std::min (image2MiB.size(), kFlashSize), m_flash.begin());
}

// A negative count means no busy answers at all.
void Simulator::setBusyPolls (int n) { m_busyPolls = std::max (0, n); }

std::uint32_t Simulator::flashDate() const
{
    return std::uint32_t (m_flash[kDateAt]) << 24 | std::uint32_t (m_flash[kDateAt + 1]) << 16
           | std::uint32_t (m_flash[kDateAt + 2]) << 8 | m_flash[kDateAt + 3];
}

std::string Simulator::flashVersion() const
{
    // The four raw bytes, 0xFF fill included.
    return std::string (m_flash.begin() + kVersionAt, m_flash.begin() + kVersionAt + 4);
}

RequestKind Simulator::classify (const std::uint8_t* r, std::size_t len)
{
    if (len < 2)
        return RequestKind::Unknown;
    // Device commands know sub-commands 0x00, 0x01 and 0x06 only; image sub-commands count only
    // when the first byte names a region.
    if (r[0] == kDeviceCmd)
        return r[1] == 0x00   ? RequestKind::ModeQuery
               : r[1] == 0x01 ? RequestKind::VersionQuery
               : r[1] == 0x06 ? RequestKind::EndOfUpdate
                              : RequestKind::Unknown;
    if (regionOf (r[0]) == nullptr)
        return RequestKind::Unknown;
    switch (r[1])
    {
        case 0x08: return RequestKind::UpdateStart;
        case 0x02: return RequestKind::BlockStart;
        case 0x03: return RequestKind::Data;
        case 0x07: return RequestKind::LastLength;
        case 0x04: return RequestKind::Checksum;
        case 0x05: return RequestKind::BlockStatus;
        default: return RequestKind::Unknown;
    }
}

Simulator::Reaction Simulator::handle (const std::uint8_t* report, std::size_t len)
{
    // Zero-initialised, so a short report copied in leaves the rest as zero padding.
    std::uint8_t req[kReportSize] = {};
    const RequestKind kind = receive (report, len, req);

    // Count the kind first so that a fault can name "the k-th request of a kind".
    countRequest (kind);

    Reaction reaction;
    const Fault* fault = firingFault (kind);
    // Leaving before answering skips answer() entirely, so state and flash stay untouched, and
    // returns before a replay sees the request.
    if (fault != nullptr && fault->action == FaultAction::LeaveBefore)
        return leaveUnanswered();
    // answer() changes state even when a fault or replay alters what is sent, so later requests
    // meet a device that acted on this one.
    auto normal = answer (req, kind);
    if (! normal.empty())
        reaction.answers.push_back (std::move (normal));
    if (kind == RequestKind::EndOfUpdate)
        reaction.restart = true;
    if (fault != nullptr)
        applyFault (*fault, reaction);
    // The replay replaces the whole reaction, fault effects included, while the state changes made
    // above still stand.
    if (m_replay != nullptr)
        reaction = m_replay->react (req);
    // Counted after every substitution, so the counters reflect what the host receives.
    countAnswers (reaction, req[0]);
    return reaction;
}

// The request as the device's buffer holds it: a short one zero-padded, a long
// one cut, and either kept as a violation.
RequestKind Simulator::receive (const std::uint8_t* report, std::size_t len, std::uint8_t* req)
{
    std::memcpy (req, report, std::min (len, kReportSize));
    // Each request is kept as its 64-byte buffer; violation messages number requests from 1 by the
    // size of this list.
    m_requests.emplace_back (req, req + kReportSize);
    // Classifying with a length of at least 2 reads a short report from its padded buffer: a lone
    // 0xF0 reads as F0 00, a mode query.
    const RequestKind kind = classify (req, std::max<std::size_t> (len, 2));
    if (len != kReportSize)
        m_violations.push_back ("request " + std::to_string (m_requests.size()) + " has "
                                + std::to_string (len) + " bytes");
    // Padding is checked before answer() runs, so a data piece is measured against the last length
    // announced before it, not after onData clears it.
    checkPadding (req, kind);
    return kind;
}

void Simulator::countRequest (RequestKind kind)
{
    ++m_counters.exchanges;
    // byKind is indexed by the enum's value, one counter per RequestKind.
    ++m_counters.byKind[static_cast<std::size_t> (kind)];
    if (kind == RequestKind::BlockStatus)
        ++m_counters.polls;
}

// Gone before answering, the device never acts on the request: its state stays
// as it was and nothing is counted as answered.
Simulator::Reaction Simulator::leaveUnanswered()
{
    // The fault still counts as fired.
    ++m_counters.faultsFired;
    Reaction reaction;
    reaction.leaveBefore = true;
    return reaction;
}

// What the host is sent, faults included: a refusal counts only when it names
// the request's command.
void Simulator::countAnswers (const Reaction& reaction, std::uint8_t cmd)
{
    // Frames shorter than two bytes or naming another command are not refusals here; every frame
    // sent adds to answered.
    for (const auto& a : reaction.answers)
        if (a.size() >= 2 && a[1] == kRefused && a[0] == cmd)
            ++m_counters.refusals;
    m_counters.answered += int (reaction.answers.size());
}

std::vector<std::uint8_t> Simulator::answer (const std::uint8_t* req, RequestKind kind)
{
    const std::uint8_t cmd = req[0];
    switch (kind)
    {
        case RequestKind::ModeQuery: return makeAnswer (cmd, kAccepted);
        case RequestKind::VersionQuery: return onVersion (cmd);
        case RequestKind::EndOfUpdate:
            // The device restarts into its new firmware: the session is over.
            ++m_counters.restarts;
            // Any block in progress is dropped, and blocks are refused until a new update start.
            m_updating = false;
            m_block = Block {};
            return {};
        case RequestKind::UpdateStart: return onUpdateStart (req);
        case RequestKind::BlockStart: return onBlockStart (req);
        case RequestKind::Data: return onData (req);
        case RequestKind::LastLength: return onLastLength (req);
        case RequestKind::Checksum: return onChecksum (req);
        case RequestKind::BlockStatus: return onBlockStatus (cmd);
        // Whatever classify did not recognise is refused as unknown under the request's own
        // command byte.
        default: return refuse (cmd, kReasonUnknown);
    }
}

std::vector<std::uint8_t> Simulator::refuse (std::uint8_t cmd, int reason)
{
    return makeAnswer (cmd, kRefused, std::uint8_t (reason));
}

std::vector<std::uint8_t> Simulator::onVersion (std::uint8_t cmd)
{
    auto frame = makeAnswer (cmd, kVersionAnswer);
    // Date at bytes 2..5 and version text at 7..10, both straight from flash; byte 6 stays 0.
    std::copy_n (m_flash.begin() + kDateAt, 4, frame.begin() + 2);
    std::copy_n (m_flash.begin() + kVersionAt, 4, frame.begin() + 7);
    return frame;
}

std::vector<std::uint8_t> Simulator::onUpdateStart (const std::uint8_t* req)
{
    // The region announced is the one of the version text and date stamp,
    // whatever image opens the update.
    static constexpr Region infoRegion { 0xF7, kVersionAt, kVersionAt + 0x10000 };
    // Needs address exactly kVersionAt, length 1 to 0x10000 and 0xFF at byte 6; the command byte
    // need only name some region, which classify already checked.
    if (! rangeInside (req, infoRegion, 0x10000) || le32 (req + 2) != kVersionAt)
        return refuse (req[0], kReasonOrder);
    m_updating = true;
    m_block = Block {};
    return makeAnswer (req[0], kAccepted);
}

std::vector<std::uint8_t> Simulator::onBlockStart (const std::uint8_t* req)
{
    // Together the block tests refuse whenever a block is open or summed: a new block waits until
    // the previous one is written by a status poll or dropped by a failed checksum. regionOf
    // cannot be null, as classify admitted only region commands.
    if (! m_updating || (m_block.open && ! m_block.summed) || m_block.summed
        || ! rangeInside (req, *regionOf (req[0]), kMaxBlock))
        return refuse (req[0], kReasonOrder);
    // The whole block is replaced, so any earlier pendingLast is cleared too.
    m_block = Block {};
    m_block.open = true;
    m_block.cmd = req[0];
    m_block.address = le32 (req + 2);
    m_block.length = le32 (req + 7);
    m_block.data.reserve (m_block.length);
    return makeAnswer (req[0], kAccepted);
}

std::vector<std::uint8_t> Simulator::onLastLength (const std::uint8_t* req)
{
    const int n = req[2];
    // The length applies to the next data piece only and must fit in one piece: 1 to 62 bytes.
    if (! m_block.open || m_block.summed || req[0] != m_block.cmd || n < 1 || n > kPiece)
        return refuse (req[0], kReasonOrder);
    m_block.pendingLast = n;
    return makeAnswer (req[0], kAccepted);
}

std::vector<std::uint8_t> Simulator::onData (const std::uint8_t* req)
{
    if (! m_block.open || m_block.summed || req[0] != m_block.cmd)
        return refuse (req[0], kReasonOrder);
    // A piece is 62 bytes unless a last length was announced: a 130-byte block is two full pieces
    // (124 bytes), then last length 6, then a piece carrying 6.
    const std::size_t n = m_block.pendingLast != 0 ? std::size_t (m_block.pendingLast) : kPiece;
    // Cleared so that any piece after the short one counts as full size again.
    m_block.pendingLast = 0;
    // Bytes beyond the block are kept too: the checksum then finds the count wrong.
    m_block.data.insert (m_block.data.end(), req + 2, req + 2 + n);
    return makeAnswer (req[0], kAccepted);
}

std::vector<std::uint8_t> Simulator::onChecksum (const std::uint8_t* req)
{
    if (! m_block.open || m_block.summed || req[0] != m_block.cmd)
        return refuse (req[0], kReasonOrder);
    // A 32-bit byte sum that wraps on overflow, compared with the little-endian value at bytes
    // 2..5.
    std::uint32_t sum = 0;
    for (auto b : m_block.data)
        sum += b;
    if (m_block.data.size() != m_block.length || sum != le32 (req + 2))
    {
        // Any mismatch drops the whole block, so the host must open it again with a block start.
        m_block = Block {};
        return refuse (req[0], kReasonSum);
    }
    m_block.summed = true;
    // The busy count is fixed when the block is summed; status polls count it down.
    m_block.busyLeft = m_busyPolls;
    return makeAnswer (req[0], kAccepted);
}

std::vector<std::uint8_t> Simulator::onBlockStatus (std::uint8_t cmd)
{
    // A poll with no summed block, or for another command's block, is refused and changes nothing.
    if (! m_block.summed || cmd != m_block.cmd)
        return refuse (cmd, kReasonNoBlock);
    if (m_block.busyLeft > 0)
    {
        ++m_counters.busyAnswers;
        // Parity of busy polls already answered picks the code: with three busy polls the answers
        // run kBusyA, kBusyB, kBusyA, then the block is written.
        const bool first = (m_busyPolls - m_block.busyLeft) % 2 == 0;
        --m_block.busyLeft;
        return makeAnswer (cmd, first ? kBusyA : kBusyB);
    }
    // The checksum made the byte count equal the block length and the block start kept the range
    // inside its region, so the copy stays in that range.
    std::copy (m_block.data.begin(), m_block.data.end(), m_flash.begin() + m_block.address);
    ++m_counters.blocksWritten;
    // Resetting the block lets the next block start be accepted.
    m_block = Block {};
    return makeAnswer (cmd, kBlockDone);
}

void Simulator::checkPadding (const std::uint8_t* req, RequestKind kind)
{
    // Queries and status polls use only the command and sub-command.
    std::size_t used = 2;
    switch (kind)
    {
        case RequestKind::UpdateStart:
        // Both carry address, 0xFF marker and length, through byte 10.
        case RequestKind::BlockStart: used = 11; break;
        // A full piece uses all 64 bytes; after a last length of n, only 2 + n.
        case RequestKind::Data: used = 2 + std::size_t (m_block.pendingLast != 0 ? m_block.pendingLast : kPiece); break;
        case RequestKind::LastLength: used = 3; break;
        case RequestKind::Checksum: used = 6; break;
        // A request of unknown layout is not checked.
        case RequestKind::Unknown: return;
        default: break;
    }
    // Only the first non-zero padding byte is reported, one violation per request at most.
    for (std::size_t i = used; i < kReportSize; ++i)
        if (req[i] != 0)
        {
            m_violations.push_back ("request " + std::to_string (m_requests.size()) + " ("
                                    + kindName (kind) + ") has byte " + std::to_string (i) + " set");
            return;
        }
}
} // namespace sim
