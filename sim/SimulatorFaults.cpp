/*
 * Turns fault plans written as text into Fault records, converts request kinds to and from their
 * short names, and at run time picks the fault that fires on a request and rewrites the
 * simulator's reaction to it. parseFault splits the plan at its first colon; parseKind fills the
 * kind and count, and parseAction looks the action up in kActions, fills in its default value and
 * checks the range. firingFault compares nth with the simulator's counters, so for 1 to mean the
 * first, those must already count the current request. applyFault takes the command byte from the
 * newest entry of m_requests, which must therefore already hold that request.
 */
#include "sim/Simulator.h"

#include <cstdlib>

namespace sim
{
namespace
{
// A HID device may send far bigger reports; this is enough to spill over 62
// of the host's 64-byte reads, and the most that the virtual bus's node holds
// unread before a read would get part of a report.
constexpr int kMaxLongReport = 63 * 64;

// The order follows RequestKind, so an enum value is the index of its name; kindName and
// kindFromName both rely on this.
const char* const kKindNames[kRequestKindCount] = { "mode",  "version",  "end",    "start",  "block",
                                                    "data",  "length",   "checksum", "status", "unknown" };

struct ActionName
{
    const char* name;
    FaultAction action;
    bool needsValue;
    int defaultValue;
};
// Only "answer" and "delay" need "=VALUE". The others take defaultValue when it is left out, e.g.
// "refuse" gives reason 1, "short" 8 bytes and "long" 128 bytes.
const ActionName kActions[] = {
    { "refuse", FaultAction::Refuse, false, 1 },        { "answer", FaultAction::Status, true, 0 },
    { "wrongcmd", FaultAction::WrongCommand, false, 0 }, { "silent", FaultAction::Silent, false, 0 },
    { "delay", FaultAction::Delay, true, 0 },           { "leave-before", FaultAction::LeaveBefore, false, 0 },
    { "leave-after", FaultAction::LeaveAfter, false, 0 }, { "unsolicited", FaultAction::Unsolicited, false, 0x01 },
    { "short", FaultAction::Short, false, 8 },          { "long", FaultAction::Long, false, 128 },
};

// Decimal or 0x-hexadecimal, nothing else after it.
bool parseNumber (const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 also reads a leading 0 as octal, so "010" gives 8. The upper bound keeps the
    // conversion to int exact.
    const long v = std::strtol (text.c_str(), &end, 0);
    if (*end != '\0' || v < 0 || v > 1000000)
        return false;
    value = int (v);
    return true;
}

bool parseKind (const std::string& text, Fault& fault, std::string& error)
{
    // Without '#', substr (0, npos) is the whole text and nth stays 1; "data#" fails because
    // parseNumber rejects the empty count.
    const auto hash = text.find ('#');
    const std::string name = text.substr (0, hash);
    if (name == "any")
        fault.kind = RequestKind::Count;
    else if (! kindFromName (name, fault.kind))
        return error = "unknown request kind '" + name + "'", false;
    fault.nth = 1;
    if (hash != std::string::npos && ! parseNumber (text.substr (hash + 1), fault.nth))
        return error = "bad count in '" + text + "'", false;
    return true;
}

bool valueInRange (const Fault& f)
{
    switch (f.action)
    {
        case FaultAction::Refuse:
        case FaultAction::Status:
        case FaultAction::WrongCommand:
        case FaultAction::Unsolicited: return f.value <= 0xFF;
        // Short allows 1..63 bytes and Long 65..4032. Silent, Delay and the leave actions accept
        // anything parseNumber passed, so a delay may be up to 1000000 ms.
        case FaultAction::Short: return f.value >= 1 && f.value < int (kReportSize);
        case FaultAction::Long: return f.value > int (kReportSize) && f.value <= kMaxLongReport;
        default: return true;
    }
}

bool parseAction (const std::string& text, Fault& fault, std::string& error)
{
    const auto eq = text.find ('=');
    const std::string name = text.substr (0, eq);
    for (const auto& a : kActions)
    {
        if (name != a.name)
            continue;
        fault.action = a.action;
        // The default is set before any '=VALUE' is parsed, so an explicit value overrides it.
        fault.value = a.defaultValue;
        if (eq == std::string::npos && a.needsValue)
            return error = "'" + name + "' needs a value", false;
        if (eq != std::string::npos && ! parseNumber (text.substr (eq + 1), fault.value))
            return error = "bad value in '" + text + "'", false;
        if (! valueInRange (fault))
            return error = "value out of range in '" + text + "'", false;
        return true;
    }
    return error = "unknown fault '" + name + "'", false;
}
} // namespace

const char* kindName (RequestKind kind)
{
    return kind == RequestKind::Count ? "any" : kKindNames[static_cast<std::size_t> (kind)];
}

bool kindFromName (const std::string& name, RequestKind& kind)
{
    // "any" is never matched here; parseKind handles it first. On failure, kind is left as it was.
    for (std::size_t i = 0; i < kRequestKindCount; ++i)
        if (name == kKindNames[i])
            return kind = static_cast<RequestKind> (i), true;
    return false;
}

bool parseFault (const std::string& plan, Fault& fault, std::string& error)
{
    const auto colon = plan.find (':');
    if (colon == std::string::npos)
        return error = "expected KIND[#N]:ACTION[=VALUE], got '" + plan + "'", false;
    // Parsing goes into a local so that the caller's fault is unchanged when either part fails.
    Fault f;
    if (! parseKind (plan.substr (0, colon), f, error) || ! parseAction (plan.substr (colon + 1), f, error))
        return false;
    fault = f;
    return true;
}

std::string describeFault (const Fault& f)
{
    // The output always has "#N" and "=VALUE", even for defaults, e.g. {Checksum, 2, Refuse, 2}
    // gives "checksum#2:refuse=2" and "#0" stays as written.
    for (const auto& a : kActions)
        if (a.action == f.action)
            return std::string (kindName (f.kind)) + "#" + std::to_string (f.nth) + ":" + a.name + "="
                   + std::to_string (f.value);
    return "?";
}

const Fault* Simulator::firingFault (RequestKind kind) const
{
    const int ofKind = m_counters.byKind[static_cast<std::size_t> (kind)];
    // The first matching fault in plan order wins, so one request fires at most one fault: with
    // "data#0:silent" before "data#3:delay=5", the third data request is only silenced.
    for (const auto& f : m_faults.faults)
    {
        const bool any = f.kind == RequestKind::Count;
        if (! any && f.kind != kind)
            continue;
        // An "any" fault counts all exchanges; a kind-specific one counts only requests of that
        // kind.
        const int count = any ? m_counters.exchanges : ofKind;
        if (f.nth == 0 || f.nth == count)
            return &f;
    }
    return nullptr;
}

void Simulator::applyFault (const Fault& f, Reaction& r)
{
    ++m_counters.faultsFired;
    const std::uint8_t cmd = m_requests.back()[0];
    auto& main = r.answers;
    // Actions that change an answer need one to change, so a request whose normal reaction has
    // none gets a 0x80 answer to work on.
    if (main.empty() && f.action != FaultAction::Silent && f.action != FaultAction::Delay
        && f.action != FaultAction::LeaveAfter && f.action != FaultAction::Unsolicited)
        main.push_back (makeAnswer (cmd, 0x80)); // a request without answer still gets the faulty one
    switch (f.action)
    {
        // Refuse replaces the last answer whole, while Status overwrites only its byte 1; earlier
        // answers in the list are untouched.
        case FaultAction::Refuse: main.back() = makeAnswer (cmd, 0x81, std::uint8_t (f.value)); break;
        case FaultAction::Status: main.back()[1] = std::uint8_t (f.value); break;
        case FaultAction::WrongCommand:
            // With value 0, an 0xF0 request is echoed as 0xF1 and any other request as 0xF0, e.g.
            // 0xF2 gives 0xF0.
            main.back()[0] = f.value != 0 ? std::uint8_t (f.value) : std::uint8_t (cmd == 0xF0 ? 0xF1 : 0xF0);
            break;
        case FaultAction::Silent: main.clear(); break;
        case FaultAction::Delay: r.delayMs = f.value; break;
        case FaultAction::LeaveBefore: r.leaveBefore = true; break;
        case FaultAction::LeaveAfter: r.leaveAfter = true; break;
        // An unsolicited report goes in front; when no answer was made, it becomes the only report
        // sent.
        case FaultAction::Unsolicited: main.insert (main.begin(), makeAnswer (std::uint8_t (f.value), 0x00)); break;
        case FaultAction::Short:
        // resize truncates for Short and pads with zero bytes up to value for Long; both act only
        // on the last answer.
        case FaultAction::Long: main.back().resize (std::size_t (f.value), 0); break;
    }
}
} // namespace sim
