#pragma once

#include "hid/TraceFormat.h"
#include "sim/Simulator.h"

#include <cstdint>
#include <string>
#include <vector>

// A recorded controller played back (docs/trace-format.md): each request
// whose bytes match the recorded request at that point gets the recorded
// answers, after the recorded pause unless the timing is fast, and the
// recorded removals and restarts follow. The first request that differs
// gets no answer, nor does any after it: the replay has diverged, and says
// where (the event's line in the trace), both requests, and which field
// differs, in the simulator's own words.
//
// A Simulator that follows a replay (Simulator::followReplay) still takes
// every request into its flash, so that what the host wrote can be compared
// with what it wrote while recording.
namespace sim
{
enum class ReplayTiming { Recorded, Fast };

class Replay
{
public:
    // False with the reason when the trace holds no request to replay.
    bool load (const trace::Trace& recording, ReplayTiming timing, std::string& error);

    // The controller as it was listed: where, and as what.
    struct Place
    {
        std::string location = "1-2";
        int vendorId = 0, productId = 0, bcdDevice = 0x0100;
    };
    const Place& place() const { return m_place; }

    // The reaction to the host's next request (64 bytes).
    Simulator::Reaction react (const std::uint8_t* request);

    enum class Verdict { Matched, Diverged, EndedEarly };
    Verdict verdict() const;
    // One line: matched, diverged (and where, how), or ended early (at which
    // of the recorded requests).
    std::string summary() const;
    std::size_t matched() const { return m_next; }
    std::size_t recorded() const { return m_steps.size(); }

private:
    struct Step
    {
        std::vector<std::uint8_t> request;
        long line = 0;
        Simulator::Reaction reaction;
    };
    void addStep (const trace::Event& out, std::vector<const trace::Event*>& after, ReplayTiming timing);
    void takePlace (const trace::Event& list);
    std::string differenceInWords (const std::vector<std::uint8_t>& recorded, const std::uint8_t* actual) const;
    void follow (const std::uint8_t* request);

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_diverged = false;
    std::string m_divergence;
    Place m_place;
    bool m_placeTaken = false;
    // Where the matched requests stand, for naming a data piece's offset.
    std::uint32_t m_blockAddress = 0;
    long m_piecesInBlock = 0;
};
} // namespace sim
