#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A simulated QDX-Vemo4 controller: the device's side of the update protocol,
// with its 2 MiB flash. No I/O: a host report goes in, the device's reaction
// comes out. It has its own constants for commands and statuses and shares no
// code with the updater's engine, so that it checks the engine instead of
// repeating its mistakes.
namespace sim
{
constexpr std::size_t kFlashSize = 0x200000;
constexpr std::size_t kReportSize = 64;

// What a host request is, decoded from its first two bytes.
enum class RequestKind
{
    ModeQuery,    // F0 00
    VersionQuery, // F0 01
    EndOfUpdate,  // F0 06
    UpdateStart,  // Fx 08
    BlockStart,   // Fx 02
    Data,         // Fx 03
    LastLength,   // Fx 07
    Checksum,     // Fx 04
    BlockStatus,  // Fx 05
    Unknown,      // anything else
    Count
};

constexpr std::size_t kRequestKindCount = static_cast<std::size_t> (RequestKind::Count);

// Short names used by the fault syntax and the tool's summary:
// mode, version, end, start, block, data, length, checksum, status, unknown.
const char* kindName (RequestKind kind);
bool kindFromName (const std::string& name, RequestKind& kind);

enum class FaultAction
{
    Refuse,       // answer 0x81 with reason = value
    Status,       // answer with status byte = value instead of the normal one
    WrongCommand, // echo byte 0 = value (0 picks a byte other than the request's)
    Silent,       // no answer at all
    Delay,        // answer value milliseconds late
    LeaveBefore,  // leave the bus without answering
    LeaveAfter,   // answer, then leave the bus
    Unsolicited,  // an extra report, byte 0 = value, before the answer
    Short,        // the answer cut to value bytes (1..63)
    Long          // the answer padded with zero bytes to value bytes (65..4032), one write
};

// One planned fault: it fires on the nth request of a kind (1 = the first;
// 0 = every one of that kind). RequestKind::Count as kind means any kind.
struct Fault
{
    RequestKind kind = RequestKind::Count;
    int nth = 1;
    FaultAction action = FaultAction::Silent;
    int value = 0;
};

// A fault's plan, as text: KIND[#N]:ACTION[=VALUE], e.g. "checksum#2:refuse=2",
// "status:answer=0x84", "data#100:silent", "mode:wrongcmd", "version:delay=300",
// "block#3:leave-before", "status#1:leave-after", "mode:unsolicited=0x01",
// "version:short=10", "any#0:long=128". KIND "any" matches every request; "#0" every match.
bool parseFault (const std::string& plan, Fault& fault, std::string& error);
std::string describeFault (const Fault& fault);

struct FaultPlan
{
    std::vector<Fault> faults;

    FaultPlan& add (const Fault& fault)
    {
        faults.push_back (fault);
        return *this;
    }
    void clear() { faults.clear(); }
};

struct Counters
{
    int exchanges = 0;      // requests received
    int answered = 0;       // reports sent back (including unsolicited ones)
    int polls = 0;          // block status requests
    int busyAnswers = 0;    // 0x83 / 0x84 answers
    int blocksWritten = 0;  // blocks copied into flash
    int refusals = 0;       // 0x81 answers
    int faultsFired = 0;
    int restarts = 0;       // end-of-update requests obeyed
    std::array<int, kRequestKindCount> byKind {};
};

class Replay;

class Simulator
{
public:
    Simulator(); // erased flash (0xFF), no faults

    // Version text at 0x1D0000, date stamp (BCD CC YY MM DD, big-endian) at 0x1DFFFC.
    void setDateAndVersion (std::uint32_t bcdDate, const std::string& version);
    void loadFlash (const std::vector<std::uint8_t>& image2MiB);
    void setBusyPolls (int n); // busy answers (0x83, 0x84 alternately) before 0x85, per block

    FaultPlan& faults() { return m_faults; }

    // From now on the host's requests get the recorded reactions of a replay
    // (sim/Replay.h) instead of this simulator's own; every request still
    // goes into the flash and the counts as the simulator takes it. Null
    // ends it. The replay must outlive its use.
    void followReplay (Replay* replay) { m_replay = replay; }

    // What the device does on one host output report (64 bytes, report ID stripped).
    struct Reaction
    {
        std::vector<std::vector<std::uint8_t>> answers; // input reports, in order
        int delayMs = 0;          // wait this long before sending them
        bool leaveBefore = false; // leave the bus without sending anything
        bool leaveAfter = false;  // send the answers, then leave the bus
        bool restart = false;     // leave the bus and come back (end of update)
        int restartDelayMs = -1;  // how long it stays away; -1: as the bus says
    };
    Reaction handle (const std::uint8_t* report, std::size_t len);

    const std::vector<std::uint8_t>& flash() const { return m_flash; }
    const std::vector<std::vector<std::uint8_t>>& requests() const { return m_requests; }
    const Counters& counters() const { return m_counters; }
    // Requests whose unnamed bytes were not zero, or that were shorter than 64 bytes.
    const std::vector<std::string>& violations() const { return m_violations; }

    std::uint32_t flashDate() const;    // big-endian value of the four bytes at 0x1DFFFC
    std::string flashVersion() const;   // the four bytes at 0x1D0000 as characters

    static RequestKind classify (const std::uint8_t* report, std::size_t len);

private:
    struct Block
    {
        bool open = false;
        std::uint8_t cmd = 0;
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        std::vector<std::uint8_t> data;
        int pendingLast = 0;     // length announced by the last-length request
        bool summed = false;     // checksum accepted, waiting to be written
        int busyLeft = 0;
    };

    RequestKind receive (const std::uint8_t* report, std::size_t len, std::uint8_t* req);
    void countRequest (RequestKind kind);
    Reaction leaveUnanswered();
    void countAnswers (const Reaction& reaction, std::uint8_t cmd);
    std::vector<std::uint8_t> answer (const std::uint8_t* req, RequestKind kind);
    std::vector<std::uint8_t> onVersion (std::uint8_t cmd);
    std::vector<std::uint8_t> onUpdateStart (const std::uint8_t* req);
    std::vector<std::uint8_t> onBlockStart (const std::uint8_t* req);
    std::vector<std::uint8_t> onData (const std::uint8_t* req);
    std::vector<std::uint8_t> onLastLength (const std::uint8_t* req);
    std::vector<std::uint8_t> onChecksum (const std::uint8_t* req);
    std::vector<std::uint8_t> onBlockStatus (std::uint8_t cmd);
    void checkPadding (const std::uint8_t* req, RequestKind kind);
    const Fault* firingFault (RequestKind kind) const;
    void applyFault (const Fault& fault, Reaction& reaction);
    std::vector<std::uint8_t> refuse (std::uint8_t cmd, int reason);

    std::vector<std::uint8_t> m_flash;
    std::vector<std::vector<std::uint8_t>> m_requests;
    std::vector<std::string> m_violations;
    FaultPlan m_faults;
    Counters m_counters;
    Block m_block;
    bool m_updating = false;
    int m_busyPolls = 0;
    Replay* m_replay = nullptr;
};

// Frames answered by the simulator, built from raw bytes.
std::vector<std::uint8_t> makeAnswer (std::uint8_t cmd, std::uint8_t status, std::uint8_t reason = 0);
} // namespace sim
