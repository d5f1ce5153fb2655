/*
 * Turns a recorded trace into a list of steps, one for each request that reached the controller,
 * then checks the host's live requests against them in order. load walks the events once, taking
 * the controller's place from a listing and handing each accepted request, with the events up to
 * the next, to addStep, which turns answers, removals and returns into a Simulator::Reaction.
 * react matches each live request against the next step, while follow tracks the block address and
 * piece count so that differenceInWords can name the field and flash offset of a mismatch.
 */
#include "sim/Replay.h"

#include "hid/MakerIds.h"

#include <algorithm>
#include <cstdio>

namespace sim
{
namespace
{
// Requests whose first byte is this are device commands; follow and differenceInWords treat any
// other first byte as an image command.
constexpr std::uint8_t kDeviceCmd = 0xF0;
constexpr std::uint8_t kSubBlockStart = 0x02, kSubData = 0x03, kSubChecksum = 0x04, kSubLastLength = 0x07,
                       kSubUpdateStart = 0x08;
// A data piece carries 62 image bytes, from byte 2 to the end of a 64-byte report, so piece k of a
// block starts k * 62 bytes past the block's address.
constexpr int kPiece = 62;

// Reads four bytes little-endian: 78 56 34 12 gives 0x12345678.
std::uint32_t le32 (const std::uint8_t* p)
{
    return std::uint32_t (p[0]) | std::uint32_t (p[1]) << 8 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[3]) << 24;
}

// Whole milliseconds, truncated and never negative: a span of 1999 us gives 1, and a stamp that
// goes backwards gives 0.
int msBetween (long long fromUs, long long toUs) { return int (std::max (0LL, toUs - fromUs) / 1000); }

// The controller back after its removal: announced, listed again, or opened
// (a link that lists the bus finds it without an announcement).
bool isReturn (const trace::Event& e, const std::string& location)
{
    if (e.kind == trace::EventKind::Arrive || e.kind == trace::EventKind::Open)
        return e.location == location;
    // A listing counts as a return when any device in it sits at the removed location.
    if (e.kind != trace::EventKind::List)
        return false;
    return std::any_of (e.devices.begin(), e.devices.end(), [&] (const trace::Device& d) { return d.location == location; });
}

std::string hexOf (const std::uint8_t* bytes, std::size_t n)
{
    // Trailing zeros are dropped but the first byte always stays, so an all-zero report prints as
    // "00"; F0 01 followed by zeros prints "F0 01 (zeros to 64 bytes)".
    while (n > 1 && bytes[n - 1] == 0)
        --n;
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < n; ++i)
        std::snprintf (two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]), text += two;
    return text + (n < kReportSize ? " (zeros to 64 bytes)" : "");
}

std::string hex (std::uint32_t value, int digits = 6)
{
    char text[16];
    // Zero-padded to at least `digits` hex digits: hex (0x85, 2) is "0x85", hex (0x10000) is
    // "0x010000".
    std::snprintf (text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string both (std::uint32_t recorded, std::uint32_t actual, int digits)
{
    return " (" + hex (recorded, digits) + " recorded, " + hex (actual, digits) + " now)";
}
} // namespace

bool Replay::load (const trace::Trace& recording, ReplayTiming timing, std::string& error)
{
    *this = Replay();
    const trace::Event* out = nullptr;
    std::vector<const trace::Event*> after;
    for (const auto& e : recording.events)
    {
        // Only a listing that yields a device sets the place; an empty listing leaves m_placeTaken
        // false, so a later listing can still set it.
        if (e.kind == trace::EventKind::List && ! m_placeTaken)
            takePlace (e);
        // Only an accepted request opens a step, closing the previous one with what was gathered
        // since; a failed Out is dropped, neither a step nor part of the step before it.
        if (e.kind == trace::EventKind::Out && e.result == "ok")
        {
            if (out != nullptr)
                addStep (*out, after, timing);
            out = &e;
            after.clear();
        }
        else if (out != nullptr && e.kind != trace::EventKind::Out)
            after.push_back (&e);
    }
    // The last request keeps every event after it, up to the end of the trace.
    if (out != nullptr)
        addStep (*out, after, timing);
    // Events before the first accepted request never enter a step, and a trace with none fails
    // here, so react always has at least one step.
    if (m_steps.empty())
        return error = "the trace holds no request that reached the controller", false;
    return true;
}

// The maker's controller where the listing has one, else the first device listed.
void Replay::takePlace (const trace::Event& list)
{
    // Falls back to the first device listed, so any non-empty listing yields a place.
    const trace::Device* chosen = list.devices.empty() ? nullptr : &list.devices.front();
    for (const auto& d : list.devices)
        if (d.vendorId == kMakerVendorId && d.productId == kQdxVemo4ProductId)
        {
            chosen = &d;
            break;
        }
    if (chosen == nullptr)
        return;
    m_place = { chosen->location.empty() ? "1-2" : chosen->location, chosen->vendorId, chosen->productId, chosen->bcdDevice };
    m_placeTaken = true;
}

// What followed a request until the next: its answers, and a removal, which
// a return makes a restart.
void Replay::addStep (const trace::Event& out, std::vector<const trace::Event*>& after, ReplayTiming timing)
{
    Step step;
    step.request = out.bytes;
    // Padded with zeros or cut to a full report, since react compares exactly 64 bytes.
    step.request.resize (kReportSize, 0);
    step.line = out.line;
    auto& r = step.reaction;
    const trace::Event* removal = nullptr;
    long long firstAnswerUs = -1;
    for (const trace::Event* e : after)
    {
        // Input reports after a removal are not answers: only those before the first Remove are
        // replayed.
        if (e->kind == trace::EventKind::In && removal == nullptr)
        {
            // The pause is measured from the request to its first answer only.
            firstAnswerUs = firstAnswerUs < 0 ? e->us : firstAnswerUs;
            r.answers.push_back (e->bytes);
        }
        else if (e->kind == trace::EventKind::Remove && removal == nullptr)
            removal = e;
        else if (removal != nullptr && isReturn (*e, removal->location))
        {
            // A return makes the step a restart and ends the scan; any events after it are
            // ignored.
            r.restart = true;
            // Fast timing gives -1 in place of a measured pause; recorded timing uses removal to
            // return, so a return 0.5 s after the removal gives 500.
            r.restartDelayMs = timing == ReplayTiming::Fast ? -1 : msBetween (removal->us, e->us);
            break;
        }
    }
    // A removal with no return becomes a departure: before answering when no answer preceded it,
    // after answering otherwise.
    if (removal != nullptr && ! r.restart)
        (r.answers.empty() ? r.leaveBefore : r.leaveAfter) = true;
    if (timing == ReplayTiming::Recorded && firstAnswerUs >= 0)
        r.delayMs = msBetween (out.us, firstAnswerUs);
    m_steps.push_back (std::move (step));
}

Simulator::Reaction Replay::react (const std::uint8_t* request)
{
    // After the first divergence every request gets an empty reaction, so the first message is the
    // one kept.
    if (m_diverged)
        return {};
    if (m_next >= m_steps.size())
    {
        m_diverged = true;
        m_divergence = "after the last recorded request (line " + std::to_string (m_steps.back().line)
                       + ") came " + hexOf (request, kReportSize);
        return {};
    }
    const Step& step = m_steps[m_next];
    if (! std::equal (step.request.begin(), step.request.end(), request))
    {
        m_diverged = true;
        m_divergence = "at the event of line " + std::to_string (step.line) + " (request " + std::to_string (m_next + 1)
                       + " of " + std::to_string (m_steps.size()) + "): recorded " + hexOf (step.request.data(), kReportSize)
                       + "; now " + hexOf (request, kReportSize) + "; differs in "
                       + differenceInWords (step.request, request);
        return {};
    }
    // follow runs only on matched requests, before the position moves, so its tracking describes
    // requests the host and the recording share.
    follow (request);
    ++m_next;
    return step.reaction;
}

// The block a data piece belongs to, from the matched requests before it.
void Replay::follow (const std::uint8_t* request)
{
    if (request[0] == kDeviceCmd)
        return;
    // A block start resets the count and each data piece adds one, so when a piece differs,
    // m_piecesInBlock counts only the matched pieces before it.
    if (request[1] == kSubBlockStart)
        m_blockAddress = le32 (request + 2), m_piecesInBlock = 0;
    else if (request[1] == kSubData)
        ++m_piecesInBlock;
}

std::string Replay::differenceInWords (const std::vector<std::uint8_t>& recorded, const std::uint8_t* actual) const
{
    std::size_t i = 0;
    // i is the first differing byte; react calls this only for requests that differ, so i stays
    // below 64.
    while (i < kReportSize && recorded[i] == actual[i])
        ++i;
    const std::uint8_t sub = recorded[1];
    const bool image = recorded[0] != kDeviceCmd;
    if (i == 0)
        return "command" + both (recorded[0], actual[0], 2);
    if (i == 1)
        return "sub-command" + both (recorded[1], actual[1], 2);
    // Block and update starts share one layout: address at bytes 2..5, 0xFF at 6, length at 7..10;
    // a difference at byte 6 falls through to a plain byte.
    if (image && (sub == kSubBlockStart || sub == kSubUpdateStart) && i <= 5)
        return "address" + both (le32 (&recorded[2]), le32 (actual + 2), 6);
    if (image && (sub == kSubBlockStart || sub == kSubUpdateStart) && i >= 7 && i <= 10)
        return "length" + both (le32 (&recorded[7]), le32 (actual + 7), 6);
    if (image && sub == kSubData)
    {
        // Block at 0x010000, three pieces matched, first difference at byte 5: 0x010000 + 3 * 62 +
        // 3 = 0x0100BD.
        const std::uint32_t offset = m_blockAddress + std::uint32_t (m_piecesInBlock * kPiece) + std::uint32_t (i - 2);
        return "data offset " + hex (offset) + " (piece " + std::to_string (m_piecesInBlock + 1) + " of the block at "
               + hex (m_blockAddress) + ", its byte " + std::to_string (i - 2) + ": " + hex (recorded[i], 2) + " recorded, "
               + hex (actual[i], 2) + " now)";
    }
    if (image && sub == kSubChecksum && i <= 5)
        return "checksum" + both (le32 (&recorded[2]), le32 (actual + 2), 8);
    if (image && sub == kSubLastLength && i == 2)
        return "length of the last piece" + both (recorded[2], actual[2], 2);
    return "byte " + std::to_string (i) + both (recorded[i], actual[i], 2);
}

Replay::Verdict Replay::verdict() const
{
    if (m_diverged)
        return Verdict::Diverged;
    // Not diverged yet short of the recording: the host stopped before the recorded requests ran
    // out.
    return m_next < m_steps.size() ? Verdict::EndedEarly : Verdict::Matched;
}

std::string Replay::summary() const
{
    const std::string of = std::to_string (m_next) + " of " + std::to_string (m_steps.size()) + " recorded requests";
    switch (verdict())
    {
        case Verdict::Matched: return "matched (" + of + ")";
        case Verdict::Diverged: return "diverged " + m_divergence;
        case Verdict::EndedEarly:
            // m_next is below the step count in this case, so the indexed step exists.
            return "ended early (" + of + "; the next, at line " + std::to_string (m_steps[m_next].line) + ", never came)";
    }
    return {};
}
} // namespace sim
