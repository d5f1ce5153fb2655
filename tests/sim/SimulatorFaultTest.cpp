/*
 * Drives a Simulator directly through handle() to check fault plans. Each FaultAction, set on one
 * chosen request, changes only that request's Reaction. An nth of 0 and RequestKind::Count widen
 * what a fault matches. parseFault turns plan strings into Fault fields or rejects them with an
 * error text. normalVersion is the answer expected after setDateAndVersion (0x20240501, "2.10"),
 * and the action table derives each faulted answer from it.
 */
#include "support/TestBytes.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

using sim::Fault;
using sim::FaultAction;
using sim::RequestKind;
using sim::Simulator;

namespace
{

// Returns the whole Reaction rather than only the answers, so a test can check the answers, delay,
// leave flags and restart together.
Simulator::Reaction send (Simulator& s, const Bytes& f) { return s.handle (f.data(), f.size()); }

// Fills a Fault field by field. value defaults to 0, which the Silent, LeaveBefore and LeaveAfter
// cases keep.
Fault fault (RequestKind kind, int nth, FaultAction action, int value = 0)
{
    Fault f;
    f.kind = kind;
    f.nth = nth;
    f.action = action;
    f.value = value;
    return f;
}

// The answer to a version query with the simulator's date and version below.
const Bytes normalVersion = frame ({ 0xF0, 0x82, 0x20, 0x24, 0x05, 0x01, 0, '2', '.', '1', '0' });

// b is taken by value, so normalVersion stays untouched and each case gets its own copy with one
// byte replaced; for example byte 1 becomes 0x84 in the Status case.
Bytes changed (Bytes b, std::size_t at, std::uint8_t value)
{
    b[at] = value;
    return b;
}

// Pads with zero bytes; for Long with value 200, the 64-byte version answer gains 136 zeros.
Bytes resized (Bytes b, std::size_t size)
{
    b.resize (size, 0);
    return b;
}

// Expected Reaction of the faulted request for one action and value: its answers in order, its
// delay in ms and both leave flags.
struct ActionCase
{
    FaultAction action;
    int value;
    std::vector<Bytes> answers;
    int delayMs;
    bool leaveBefore, leaveAfter;
};

// As the rows expect: WrongCommand with value 0 puts 0xF1 in byte 0, but with 0xF7 it puts that
// value there. Short keeps the first value bytes. Long pads to value bytes. Unsolicited sends a
// frame holding value ahead of the normal answer. Silent and LeaveBefore give no answer.
const ActionCase actionCases[] = {
    { FaultAction::Refuse, 4, { frame ({ 0xF0, 0x81, 4 }) }, 0, false, false },
    { FaultAction::Status, 0x84, { changed (normalVersion, 1, 0x84) }, 0, false, false },
    { FaultAction::WrongCommand, 0, { changed (normalVersion, 0, 0xF1) }, 0, false, false },
    { FaultAction::WrongCommand, 0xF7, { changed (normalVersion, 0, 0xF7) }, 0, false, false },
    { FaultAction::Silent, 0, {}, 0, false, false },
    { FaultAction::Delay, 250, { normalVersion }, 250, false, false },
    { FaultAction::LeaveBefore, 0, {}, 0, true, false },
    { FaultAction::LeaveAfter, 0, { normalVersion }, 0, false, true },
    { FaultAction::Unsolicited, 0x01, { frame ({ 0x01 }), normalVersion }, 0, false, false },
    { FaultAction::Short, 10, { Bytes (normalVersion.begin(), normalVersion.begin() + 10) }, 0, false, false },
    { FaultAction::Long, 200, { resized (normalVersion, 200) }, 0, false, false },
};
} // namespace

// Each fault on the second version query; the first and third stay normal.
TEST (SimulatorFaults, EachActionChangesOnlyTheChosenRequest)
{
    const std::vector<Bytes> normal { normalVersion };
    for (const auto& c : actionCases)
    {
        // A fresh simulator per case, so request counts and faultsFired start at zero for each
        // action.
        Simulator s;
        s.setDateAndVersion (0x20240501, "2.10");
        // nth 2 of VersionQuery: the fault must skip the first version query and hit the second.
        s.faults().add (fault (RequestKind::VersionQuery, 2, c.action, c.value));
        const std::string what = sim::describeFault (s.faults().faults[0]);
        // This mode query comes first to show that the nth counts only requests of the fault's own
        // kind.
        send (s, frame ({ 0xF0, 0x00 })); // another kind does not count
        EXPECT_EQ (send (s, frame ({ 0xF0, 0x01 })).answers, normal) << what;
        const auto r = send (s, frame ({ 0xF0, 0x01 }));
        EXPECT_EQ (r.answers, c.answers) << what;
        EXPECT_EQ (r.delayMs, c.delayMs) << what;
        EXPECT_EQ (r.leaveBefore, c.leaveBefore) << what;
        EXPECT_EQ (r.leaveAfter, c.leaveAfter) << what;
        EXPECT_EQ (send (s, frame ({ 0xF0, 0x01 })).answers, normal) << what;
        // One fire across three matching queries shows the fault fires once and then stays spent.
        EXPECT_EQ (s.counters().faultsFired, 1) << what;
    }
}

TEST (SimulatorFaults, EveryAndAnyMatchAsDocumented)
{
    // With nth 0, the fault fires on every matching request, so all three mode queries get the
    // refusal with reason 1.
    Simulator every;
    every.faults().add (fault (RequestKind::ModeQuery, 0, FaultAction::Refuse, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (send (every, frame ({ 0xF0, 0x00 })).answers[0], frame ({ 0xF0, 0x81, 1 }));

    Simulator any; // the third request of whatever kind
    // Count as the kind counts requests of every kind. The third request overall, a mode query,
    // goes silent, and the fourth is answered again.
    any.faults().add (fault (RequestKind::Count, 3, FaultAction::Silent));
    EXPECT_FALSE (send (any, frame ({ 0xF0, 0x00 })).answers.empty());
    EXPECT_FALSE (send (any, frame ({ 0xF0, 0x01 })).answers.empty());
    EXPECT_TRUE (send (any, frame ({ 0xF0, 0x00 })).answers.empty());
    EXPECT_FALSE (send (any, frame ({ 0xF0, 0x00 })).answers.empty());
}

TEST (SimulatorFaults, LeavingBeforeAnsweringDoesNotProcessTheRequest)
{
    Simulator s;
    // LeaveBefore on the end of update drops the request before it is processed, so no restart is
    // flagged or counted. The request still appears in requests().
    s.faults().add (fault (RequestKind::EndOfUpdate, 1, FaultAction::LeaveBefore));
    const auto r = send (s, frame ({ 0xF0, 0x06 }));
    EXPECT_TRUE (r.leaveBefore);
    EXPECT_FALSE (r.restart);
    EXPECT_EQ (s.counters().restarts, 0);
    EXPECT_EQ (s.requests().size(), 1u) << "the request is still recorded";
}

TEST (SimulatorFaults, FaultOnARequestWithoutAnswerGivesOne)
{
    Simulator s; // the end of update is normally silent; a status fault makes it answer
    // Status puts value in the status byte. The answer reads 0xF0 0x80, and the restart of a
    // normal end of update still happens.
    s.faults().add (fault (RequestKind::EndOfUpdate, 1, FaultAction::Status, 0x80));
    const auto r = send (s, frame ({ 0xF0, 0x06 }));
    EXPECT_EQ (r.answers, std::vector<Bytes> { frame ({ 0xF0, 0x80 }) });
    EXPECT_TRUE (r.restart);
}

namespace
{

// Plan text paired with the Fault fields it must parse to.
struct GoodPlan
{
    const char* plan;
    RequestKind kind;
    int nth;
    FaultAction action;
    int value;
};

// The form is kind, an optional #nth, a colon, the action and an optional =value. The rows show
// the defaults: nth 1 without #, refuse 1, short 8, long 128. They also show that "any" parses to
// RequestKind::Count and that #0 keeps nth 0.
const GoodPlan goodPlans[] = {
    { "checksum#2:refuse=2", RequestKind::Checksum, 2, FaultAction::Refuse, 2 },
    { "mode:refuse", RequestKind::ModeQuery, 1, FaultAction::Refuse, 1 },
    { "status:answer=0x84", RequestKind::BlockStatus, 1, FaultAction::Status, 0x84 },
    { "data#100:silent", RequestKind::Data, 100, FaultAction::Silent, 0 },
    { "version:wrongcmd", RequestKind::VersionQuery, 1, FaultAction::WrongCommand, 0 },
    { "block#0:delay=300", RequestKind::BlockStart, 0, FaultAction::Delay, 300 },
    { "start:leave-before", RequestKind::UpdateStart, 1, FaultAction::LeaveBefore, 0 },
    { "length#3:leave-after", RequestKind::LastLength, 3, FaultAction::LeaveAfter, 0 },
    { "end:unsolicited=0xF0", RequestKind::EndOfUpdate, 1, FaultAction::Unsolicited, 0xF0 },
    { "any#7:short", RequestKind::Count, 7, FaultAction::Short, 8 },
    { "unknown:short=63", RequestKind::Unknown, 1, FaultAction::Short, 63 },
    { "any#0:long", RequestKind::Count, 0, FaultAction::Long, 128 },
    { "version:long=4032", RequestKind::VersionQuery, 1, FaultAction::Long, 4032 },
};

// These fail for a missing or empty action, an unknown kind or action, a non-numeric or negative
// nth, a missing value, a unit suffix, or a value beyond the bounds. The bounds follow from the
// good rows: short=0 and 64 fail while 63 passes, refuse=256 fails, and long=64 and 4033 fail
// while 4032 passes.
const char* const badPlans[] = { "mode",          "mode:",         "nothing:silent", "mode:explode",   "mode#x:silent",
                                 "mode#-1:silent", "status:answer", "mode:short=64",  "mode:short=0",   "mode:refuse=256",
                                 "mode:delay=1s", "mode:long=64",  "mode:long=4033" };
} // namespace

TEST (SimulatorFaults, ParsesThePlanForm)
{
    for (const auto& g : goodPlans)
    {
        Fault f;
        std::string error;
        // ASSERT stops at the first plan that fails to parse and prints its error text.
        ASSERT_TRUE (sim::parseFault (g.plan, f, error)) << g.plan << ": " << error;
        EXPECT_EQ (f.kind, g.kind) << g.plan;
        EXPECT_EQ (f.nth, g.nth) << g.plan;
        EXPECT_EQ (f.action, g.action) << g.plan;
        EXPECT_EQ (f.value, g.value) << g.plan;
    }
    for (const char* plan : badPlans)
    {
        Fault f;
        std::string error;
        EXPECT_FALSE (sim::parseFault (plan, f, error)) << plan;
        // A refused plan must also leave an explanation in error.
        EXPECT_FALSE (error.empty()) << plan;
    }
}
