// libFuzzer target: the trace reader. Each input is read as a gzip trace and
// as the text inside one. Whatever it is, the reader must answer without a
// crash or sanitizer report; a trace it accepts must read back the same once
// written again, event by event, and replay to its end when its own
// requests are sent back in order.
#include "hid/TraceFormat.h"
#include "sim/Replay.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
void fail (const char* what, const std::string& line)
{
    std::fprintf (stderr, "fuzz_trace: %s: %s\n", what, line.c_str());
    std::abort();
}

bool same (const trace::Event& a, const trace::Event& b)
{
    return a.us == b.us && a.kind == b.kind && a.location == b.location && a.result == b.result && a.bytes == b.bytes
           && a.devices == b.devices && a.text == b.text && a.status == b.status && a.count == b.count;
}

void checkRoundTrip (const trace::Trace& t)
{
    for (const auto& e : t.events)
    {
        const std::string line = trace::formatEvent (e);
        trace::Event again;
        std::string why;
        if (! trace::parseEvent (line, again, why))
            fail ("a written event does not read back", line + " (" + why + ")");
        if (! same (e, again))
            fail ("a written event reads back otherwise", line);
    }
}

void checkReplay (const trace::Trace& t)
{
    sim::Replay replay;
    std::string error;
    if (! replay.load (t, sim::ReplayTiming::Fast, error))
        return;
    for (const auto& e : t.events)
        if (e.kind == trace::EventKind::Out && e.result == "ok")
        {
            std::vector<std::uint8_t> request = e.bytes;
            request.resize (sim::kReportSize, 0);
            replay.react (request.data());
        }
    if (replay.verdict() != sim::Replay::Verdict::Matched)
        fail ("its own requests do not replay", replay.summary());
}

void check (const trace::Trace& t)
{
    checkRoundTrip (t);
    checkReplay (t);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    trace::Trace t;
    trace::Problem problem;
    if (trace::parseGzip (std::vector<std::uint8_t> (data, data + size), t, problem))
        check (t);
    if (trace::parseText (std::string (reinterpret_cast<const char*> (data), size), t, problem))
        check (t);
    return 0;
}
