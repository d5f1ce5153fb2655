#include "fuzz/EnginePlan.h"

#include <sstream>

namespace fuzzplan
{
namespace
{
using sim::Fault;
using sim::FaultAction;
using sim::RequestKind;

constexpr int kKinds = static_cast<int> (sim::kRequestKindCount) + 1; // + any
constexpr int kActions = 10;
constexpr int kBusyA = 0x83, kBusyB = 0x84;

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t word() { const int lo = byte(); return std::uint16_t (lo | byte() << 8); }
    bool more() const { return at < size; }
};

DeviceSetup decodeDevice (std::uint8_t bits, std::uint8_t busy)
{
    static const char* const kVersions[] = { "1.00", "", "1.0a", "9.99" }; // "" = blank (FF FF FF FF)
    DeviceSetup d;
    d.sameDate = (bits & 1) != 0;
    d.dateOutOfRange = (bits & 2) != 0;
    d.version = kVersions[(bits >> 2) & 3];
    d.busyPolls = busy % 3;
    return d;
}

Fault endOfRun (std::uint16_t end)
{
    Fault f;
    f.kind = RequestKind::Count;
    const int position = end & 0x0FFF;
    f.nth = (end & 0x8000) != 0 ? 2100 + position % 2400 : 3 + position % 64;
    f.action = FaultAction::Refuse;
    f.value = 1 + ((end >> 12) & 7) % 5;
    return f;
}

// Requests that go out only while the status is 2, 3, 5 or 6.
bool sentOnlyWhileRunning (RequestKind kind)
{
    return kind == RequestKind::UpdateStart || kind == RequestKind::BlockStart || kind == RequestKind::Checksum
        || kind == RequestKind::BlockStatus || kind == RequestKind::EndOfUpdate;
}

// Data pieces and "any" are counted in thousands; the rest a few times per run.
int decodeCount (RequestKind kind, std::uint16_t raw)
{
    const bool many = kind == RequestKind::Count || kind == RequestKind::Data;
    return many ? raw % 4500 : raw % 8;
}

bool keepStatus (const Fault& f)
{
    // Busy answers to every block status request would poll for ever.
    return ! (f.nth == 0 && f.kind == RequestKind::BlockStatus
              && (f.value == kBusyA || f.value == kBusyB));
}

bool keepWrongCommand (Fault& f)
{
    // The device link drops reports below 0xF0: such an echo is silence.
    f.value = f.value == 0 ? 0 : 0xF0 | (f.value & 0x0F);
    return true;
}

bool keepDelay (Fault& f)
{
    // Short and once: late answers to a run's thousands of requests would drag it out.
    f.value %= 21;
    f.nth = f.nth == 0 ? 1 : f.nth;
    return true;
}

bool keepShort (Fault& f)
{
    // A cut answer keeps the status byte of the one before: cutting
    // every block status answer after a busy one would poll for ever.
    f.value = 1 + f.value % 63;
    return ! (f.nth == 0 && f.kind == RequestKind::BlockStatus && f.value < 2);
}

bool keepLong (Fault& f)
{
    // Whole multiples of 64 bytes: the virtual bus's pseudo-terminal
    // keeps no report boundaries, and a tail of another length would
    // shift every later answer, which no hidraw node does.
    f.value = 64 * (2 + f.value % 15);
    return true;
}

// False for faults that would make the run wait for the 10 s time-out; the
// others with their value brought into a range the run can take.
bool keepFault (Fault& f)
{
    switch (f.action)
    {
        case FaultAction::Silent: return false;
        case FaultAction::LeaveBefore:
        case FaultAction::LeaveAfter: return sentOnlyWhileRunning (f.kind);
        case FaultAction::Status: return keepStatus (f);
        case FaultAction::WrongCommand: return keepWrongCommand (f);
        case FaultAction::Delay: return keepDelay (f);
        case FaultAction::Short: return keepShort (f);
        case FaultAction::Long: return keepLong (f);
        default: return true;
    }
}

Fault decodeFault (Reader& in)
{
    Fault f;
    const int kind = in.byte() % kKinds;
    f.kind = kind == kKinds - 1 ? RequestKind::Count : static_cast<RequestKind> (kind);
    f.nth = decodeCount (f.kind, in.word());
    f.action = static_cast<FaultAction> (in.byte() % kActions);
    f.value = in.byte();
    return f;
}
} // namespace

EnginePlan decodePlan (const std::uint8_t* data, std::size_t size)
{
    Reader in { data, size };
    EnginePlan plan;
    const std::uint8_t deviceBits = in.byte();
    plan.device = decodeDevice (deviceBits, in.byte());
    plan.faults.push_back (endOfRun (in.word()));
    for (std::size_t i = 0; i < kMaxFaults && in.more(); ++i)
    {
        Fault f = decodeFault (in);
        if (keepFault (f))
            plan.faults.push_back (f);
    }
    return plan;
}

std::vector<std::uint8_t> encodePlan (std::uint8_t deviceByte, std::uint8_t busy, std::uint16_t end,
                                      const std::vector<sim::Fault>& faults)
{
    std::vector<std::uint8_t> out { deviceByte, busy, std::uint8_t (end & 0xFF), std::uint8_t (end >> 8) };
    for (const auto& f : faults)
    {
        const int kind = f.kind == RequestKind::Count ? kKinds - 1 : static_cast<int> (f.kind);
        out.push_back (std::uint8_t (kind));
        out.push_back (std::uint8_t (f.nth & 0xFF));
        out.push_back (std::uint8_t (f.nth >> 8));
        out.push_back (std::uint8_t (static_cast<int> (f.action)));
        out.push_back (std::uint8_t (f.value));
    }
    return out;
}

std::string describePlan (const EnginePlan& plan)
{
    std::ostringstream os;
    const auto& d = plan.device;
    os << "device: date " << (d.dateOutOfRange ? "out of range" : d.sameDate ? "same as the file" : "older")
       << ", version '" << (d.version.empty() ? "blank" : d.version) << "', busy " << d.busyPolls << "\nfaults:";
    for (const auto& f : plan.faults)
        os << ' ' << sim::describeFault (f);
    return os.str();
}
} // namespace fuzzplan
