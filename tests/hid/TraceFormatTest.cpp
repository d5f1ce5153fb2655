// The trace file's format: every event written reads back the same, and a
// file that is not a whole trace is refused with the line that is wrong.
#include "hid/TraceFormat.h"

#include <gtest/gtest.h>

namespace
{
using trace::EventKind;

// Builds the two comment lines every trace opens with: the magic line, then a "program" field set
// to "test", which the round-trip test reads back with t.field ("program"). Because it is two
// lines, an event line appended to kGood's two events becomes the trace's fifth line.
std::string header() { return std::string ("# ") + trace::kMagic + "\n# program test\n"; }

// Every event starts at 1234 µs. That is why LinesAreShortAndPlain expects its lines to begin
// "1234", and why everyKind's events, all at one time, must parse without a "time goes backwards"
// refusal.
trace::Event event (EventKind kind)
{
    trace::Event e;
    e.us = 1234;
    e.kind = kind;
    return e;
}

// One event per kind, with List, Out and In twice each so the empty and the short cases are
// covered. These are a listing with no devices, an Out of 64 zero bytes, and an In of ten bytes
// instead of 64.
std::vector<trace::Event> everyKind()
{
    std::vector<trace::Event> all;
    // The fill lambda sets only the fields that kind uses. Every other field keeps event()'s
    // default, so expectSame also checks that unused fields come back unchanged.
    auto add = [&] (EventKind kind, auto fill) { trace::Event e = event (kind); fill (e); all.push_back (e); };
    // The second device has an empty location, which must survive the round trip as "".
    add (EventKind::List, [] (trace::Event& e) { e.devices = { { 0x1209, 0x01a0, 0x0100, "1-2.3" }, { 0x046d, 0xc52b, 0x1203, "" } }; });
    add (EventKind::List, [] (trace::Event&) {});
    add (EventKind::Open, [] (trace::Event& e) { e.location = "1-2"; e.result = "no-access"; });
    add (EventKind::Listen, [] (trace::Event& e) { e.location = "1-2"; e.count = 64; });
    // Zeros sit between the first two bytes and a nonzero last byte. Trimming trailing zeros must
    // still write the inner zeros.
    add (EventKind::Out, [] (trace::Event& e) { e.bytes.assign (64, 0); e.bytes[0] = 0xF1; e.bytes[1] = 0x03; e.bytes[63] = 0x7F; e.result = "ok"; });
    add (EventKind::Out, [] (trace::Event& e) { e.bytes.assign (64, 0); e.result = "no-device"; });
    // Two bytes then 62 zeros are written as just "f080" with length 64. Reading must pad them
    // back to 64 bytes.
    add (EventKind::In, [] (trace::Event& e) { e.bytes = { 0xF0, 0x80 }; e.bytes.resize (64, 0); });
    add (EventKind::In, [] (trace::Event& e) { e.bytes.assign (10, 0xAB); });
    add (EventKind::Arrive, [] (trace::Event& e) { e.location = "2-1.4"; });
    add (EventKind::Remove, [] (trace::Event& e) { e.location = "2-1.4"; });
    add (EventKind::Close, [] (trace::Event& e) { e.location = "2-1.4"; });
    add (EventKind::Timeout, [] (trace::Event&) {});
    // The two blanks in a row must be kept by the reader and not collapsed.
    add (EventKind::Note, [] (trace::Event& e) { e.text = "write: no space left on device  (errno 28)"; });
    add (EventKind::Outcome, [] (trace::Event& e) { e.status = 0xE37; e.text = "failed"; });
    add (EventKind::Skipped, [] (trace::Event& e) { e.count = 18788; });
    return all;
}

// Checks each Event field with its own EXPECT_EQ. A mismatch names the field that differs, and the
// remaining fields are still compared.
void expectSame (const trace::Event& a, const trace::Event& b)
{
    EXPECT_EQ (a.us, b.us);
    EXPECT_EQ (a.kind, b.kind);
    EXPECT_EQ (a.location, b.location);
    EXPECT_EQ (a.result, b.result);
    EXPECT_EQ (a.bytes, b.bytes);
    EXPECT_EQ (a.devices, b.devices);
    EXPECT_EQ (a.text, b.text);
    EXPECT_EQ (a.status, b.status);
    EXPECT_EQ (a.count, b.count);
}

TEST (TraceFormatTest, EveryEventReadsBackAsWritten)
{
    // Every event goes through formatEvent, then through gzip and parseGzip. So the round trip
    // covers compression as well as the line format.
    std::string text = header();
    const auto all = everyKind();
    for (const auto& e : all)
        text += trace::formatEvent (e) + "\n";
    trace::Trace t;
    trace::Problem problem;
    ASSERT_TRUE (trace::parseGzip (trace::gzip (text), t, problem)) << problem.text() << "\n" << text;
    EXPECT_EQ (t.field ("program"), "test");
    // This is an ASSERT because the loop below indexes t.events by all's size.
    ASSERT_EQ (t.events.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (trace::formatEvent (all[i]));
        expectSame (t.events[i], all[i]);
    }
}

// The lines as zcat shows them: the request's bytes up to its last one that
// is not zero, its length saying how many zeros follow.
TEST (TraceFormatTest, LinesAreShortAndPlain)
{
    trace::Event out = event (EventKind::Out);
    out.bytes.assign (64, 0);
    out.bytes[0] = 0xF0;
    out.result = "ok";
    // 64 zero bytes with only the first set to 0xF0 are written as the length 64, then "f0", then
    // the result. The 63 trailing zeros are implied by the length.
    EXPECT_EQ (trace::formatEvent (out), "1234 out 64 f0 ok");
    trace::Event outcome = event (EventKind::Outcome);
    outcome.status = 0xE37;
    outcome.text = "failed";
    // The status is written as 0x followed by four uppercase hexadecimal digits.
    EXPECT_EQ (trace::formatEvent (outcome), "1234 outcome 0x0E37 failed");
}

// Lines as a file may hold them, not only as the writer puts them: each
// reads, is written again, and reads back the same. A note's carriage return
// reads as the blank the writer would write for it.
TEST (TraceFormatTest, ReadLinesWriteBackAsRead)
{
    // Hand-written lines: a tab as a field separator, a note with no text, an outcome whose text
    // is "-", a listing with no devices. Each must parse, format, and parse to the same Event.
    const struct
    {
        const char* line;
        const char* text; // a note's text as read
    } cases[] = {
        { "10 note a\rb", "a b" },
        { "10 note \r", " " },
        { "10 note  two  blanks ", " two  blanks " },
        { "10\tnote tab before", "tab before" },
        { "10 note", "" },
        { "10 outcome 0x0E37 -", "-" },
        { "10 list", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        trace::Event read, again;
        std::string why;
        ASSERT_TRUE (trace::parseEvent (c.line, read, why)) << why;
        EXPECT_EQ (read.text, c.text);
        const std::string written = trace::formatEvent (read);
        ASSERT_TRUE (trace::parseEvent (written, again, why)) << written << ": " << why;
        expectSame (read, again);
    }
}

// line is the trace line the problem is reported on, with 0 where the problem lies in the file as
// a whole. says is a substring expected in problem.what.
struct BadTrace
{
    const char* name;
    std::string text; // before gzip, unless raw
    bool raw;         // the bytes as they are, not compressed
    long line;
    const char* says;
};

void PrintTo (const BadTrace& c, std::ostream* os) { *os << c.name; }

class BadTraceTest : public ::testing::TestWithParam<BadTrace>
{
};

// Header, an open at 10 µs and an out at 20 µs. A bad line appended after it is the fifth line,
// hence 5 in most cases below.
const std::string kGood = header() + "10 open 1-2 ok\n20 out 64 f000 ok\n";

const BadTrace kBadTraces[] = {
    { "Empty", "", true, 0, "empty file" },
    { "NotGzip", "# qdxvemo4-trace 1\n", true, 0, "not a gzip file" },
    { "NothingInside", "", false, 0, "empty trace" },
    { "Foreign", "# some other file\n", false, 1, "not a trace" },
    { "UnknownEvent", kGood + "30 bounce 1-2\n", false, 5, "unknown event bounce" },
    { "TimeBackwards", kGood + "15 timeout\n", false, 5, "time goes backwards" },
    { "BadHex", kGood + "30 in 64 f08g\n", false, 5, "not hexadecimal" },
    { "TooManyBytes", kGood + "30 in 2 f08000\n", false, 5, "do not fit" },
    { "MissingField", kGood + "30 out 64 f000\n", false, 5, "expected 3 fields" },
    { "BadResult", kGood + "30 open 1-2 maybe\n", false, 5, "unknown result" },
    { "LastLineCut", kGood + "30 out 64 f0", false, 5, "cut short" },
    { "HugeLength", kGood + "30 in 99999999 -\n", false, 5, "bad report length" },
};

TEST_P (BadTraceTest, IsRefusedWithItsLine)
{
    const BadTrace& c = GetParam();
    // Raw cases pass their text bytes unchanged. All others are compressed first, so the failure
    // lies in the trace text itself.
    const std::vector<std::uint8_t> bytes = c.raw ? std::vector<std::uint8_t> (c.text.begin(), c.text.end()) : trace::gzip (c.text);
    trace::Trace t;
    trace::Problem problem;
    ASSERT_FALSE (trace::parseGzip (bytes, t, problem));
    EXPECT_EQ (problem.line, c.line) << problem.text();
    EXPECT_NE (problem.what.find (c.says), std::string::npos) << problem.text();
}

INSTANTIATE_TEST_SUITE_P (TraceFormatTest, BadTraceTest, ::testing::ValuesIn (kBadTraces),
                          [] (const auto& info) { return std::string (info.param.name); });

// A compressed file cut anywhere, or with a byte changed in the middle,
// never reads as a trace.
TEST (TraceFormatTest, CutOrCorruptCompressionIsRefused)
{
    // Appends 2000 In events from 100 µs on, after kGood's 20 µs, so times keep rising. This makes
    // the compressed data long enough for a cut at half its size to land well inside it.
    std::string text = kGood;
    for (int i = 0; i < 2000; ++i)
        text += std::to_string (100 + i) + " in 64 f080" + std::to_string (i % 10) + "0\n";
    const auto whole = trace::gzip (text);
    trace::Trace t;
    trace::Problem problem;
    ASSERT_TRUE (trace::parseGzip (whole, t, problem)) << problem.text();
    // Cuts after 3 bytes, at half, and one byte short of the whole. Each must be refused as "cut
    // short".
    for (std::size_t cut : { std::size_t (3), whole.size() / 2, whole.size() - 1 })
    {
        const std::vector<std::uint8_t> part (whole.begin(), whole.begin() + (long) cut);
        EXPECT_FALSE (trace::parseGzip (part, t, problem)) << cut;
        EXPECT_NE (problem.what.find ("cut short"), std::string::npos) << cut << ": " << problem.text();
    }
    auto corrupt = whole;
    // XOR with 0x55 changes one byte in the middle. The refusal must not be pinned to a trace
    // line, so problem.line stays 0.
    corrupt[corrupt.size() / 2] ^= 0x55;
    EXPECT_FALSE (trace::parseGzip (corrupt, t, problem));
    EXPECT_EQ (problem.line, 0) << problem.text();
}
} // namespace
