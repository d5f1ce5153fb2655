#include "TraceShow.h"

#include "sim/Simulator.h"

#include <cstdio>
#include <string>
#include <utility>

// The exchanges of a trace in the simulator's words: the request by its
// kind, the answer by its status. The data pieces of a block fold into one
// line, the block status polls of a block into another.
namespace
{
using trace::Event;
using trace::EventKind;

constexpr long long kPauseShownUs = 50000; // quieter gaps are the exchange's own pace

std::uint32_t le32 (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t (b[at]) | std::uint32_t (b[at + 1]) << 8 | std::uint32_t (b[at + 2]) << 16 | std::uint32_t (b[at + 3]) << 24;
}

std::string hex (std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%0*X", digits, value);
    return text;
}

int imageOf (std::uint8_t cmd) { return cmd == 0xF1 ? 0 : cmd == 0xF2 ? 1 : cmd == 0xF7 ? 2 : -1; }

std::string answerText (const std::vector<std::uint8_t>& a)
{
    if (a.size() < 2)
        return "a report of " + std::to_string (a.size()) + " byte(s)";
    switch (a[1])
    {
        case 0x80: return "accepted";
        case 0x81: return "refused (reason " + std::to_string (a.size() > 2 ? a[2] : 0) + ")";
        case 0x82:
            if (a.size() < 11)
                return "version (cut short)";
            return "version " + std::string (a.begin() + 7, a.begin() + 11) + " date " + hex (le32 ({ a[5], a[4], a[3], a[2] }, 0), 8).substr (2);
        case 0x83:
        case 0x84: return "busy";
        case 0x85: return "done";
        default: return "answer " + hex (a[1], 2);
    }
}

std::string requestText (const std::vector<std::uint8_t>& r)
{
    using sim::RequestKind;
    const std::string image = "image " + std::to_string (imageOf (r[0])) + " ";
    switch (sim::Simulator::classify (r.data(), r.size()))
    {
        case RequestKind::ModeQuery: return "mode query";
        case RequestKind::VersionQuery: return "version query";
        case RequestKind::EndOfUpdate: return "end of update";
        case RequestKind::UpdateStart: return "update start " + image + "addr " + hex (le32 (r, 2), 6) + " len " + hex (le32 (r, 7), 5);
        case RequestKind::BlockStart: return "block start " + image + "addr " + hex (le32 (r, 2), 6) + " len " + hex (le32 (r, 7), 5);
        case RequestKind::LastLength: return "last piece length " + std::to_string (r[2]);
        case RequestKind::Checksum: return "checksum " + image + hex (le32 (r, 2), 8);
        case RequestKind::BlockStatus: return "block status " + image.substr (0, image.size() - 1);
        case RequestKind::Data: return "data";
        default: return "request " + hex (r[0], 2) + " " + hex (r[1], 2);
    }
}

double seconds (long long us) { return double (us) / 1e6; }

// The lines of one run of requests that fold together (data, or polls).
struct Fold
{
    std::string what; // "data" or "block status ..."
    long count = 0;
    std::string last; // the answer of the latest
    long long us = 0;
    bool open() const { return ! what.empty(); }
};

class Printer
{
public:
    explicit Printer (std::FILE* out) : m_out (out) {}

    void event (const Event& e)
    {
        const long long gap = m_lastUs >= 0 ? e.us - m_lastUs : 0;
        m_lastUs = e.us;
        if (gap >= kPauseShownUs)
            pause (e, gap);
        if (e.kind == EventKind::Out)
            return request (e);
        if (e.kind == EventKind::In)
            return answer (e);
        endExchange();
        line (e.us, other (e));
    }

    void end() { endExchange(); }

private:
    // The key a request folds under: "data" for a block's pieces (the last
    // one's length included), its text for a poll, "" for the rest.
    static std::string foldKey (const std::string& text)
    {
        if (text == "data" || text.rfind ("last piece length", 0) == 0)
            return "data";
        return text.rfind ("block status", 0) == 0 ? text : std::string();
    }

    // A long gap: a line of its own between exchanges; within a fold it is
    // the fold's own pace, and before an answer it goes with the answer.
    void pause (const Event& e, long long gap)
    {
        const std::string length = std::to_string (seconds (gap)).substr (0, 5) + " s";
        if (e.kind == EventKind::In && ! m_pending.empty())
            return void (m_answerDelay = " (after " + length + ")");
        const bool withinFold = m_fold.open() && (e.kind == EventKind::In || (e.kind == EventKind::Out && foldKey (requestText (e.bytes)) == m_fold.what));
        if (withinFold)
            return;
        endExchange();
        flushFold();
        line (e.us - gap, "pause " + length);
    }

    void line (long long us, const std::string& text) { std::fprintf (m_out, "%10.6f  %s\n", seconds (us), text.c_str()); }

    void request (const Event& e)
    {
        endExchange();
        const std::string text = requestText (e.bytes) + (e.result != "ok" ? " (not sent: " + e.result + ")" : "");
        // A block's last piece is announced by its length: one line with the pieces.
        const std::string key = foldKey (text);
        const bool folds = ! key.empty();
        if (folds && m_fold.open() && m_fold.what != key)
            flushFold();
        if (folds)
        {
            if (! m_fold.open())
                m_fold.what = key, m_fold.us = e.us;
            m_fold.count += text.rfind ("last piece length", 0) == 0 ? 0 : 1;
            return;
        }
        flushFold();
        m_pending = text;
        m_pendingUs = e.us;
        m_answers.clear();
    }

    void answer (const Event& e)
    {
        // A fold keeps its first answer that is not the usual one.
        if (m_fold.open())
        {
            const std::string text = answerText (e.bytes);
            if (m_fold.last.empty() || m_fold.last == "accepted" || m_fold.last == "busy")
                m_fold.last = text;
            return;
        }
        m_answers += (m_answers.empty() ? "" : ", ") + answerText (e.bytes) + std::exchange (m_answerDelay, {});
    }

    void endExchange()
    {
        if (m_pending.empty())
            return;
        // The end of update asks for no answer: the controller restarts.
        if (m_pending == "end of update" && m_answers.empty())
            line (m_pendingUs, m_pending);
        else
            line (m_pendingUs, m_pending + " -> " + (m_answers.empty() ? "no answer" : m_answers));
        m_pending.clear();
    }

    void flushFold()
    {
        if (! m_fold.open())
            return;
        const std::string what = m_fold.what == "data" ? "data " + std::to_string (m_fold.count) + " pieces"
                                                       : m_fold.what + " x" + std::to_string (m_fold.count);
        line (m_fold.us, what + " -> " + (m_fold.last.empty() ? "no answer" : m_fold.last));
        m_fold = Fold {};
    }

    std::string other (const Event& e)
    {
        flushFold();
        if (e.kind == EventKind::List)
        {
            std::string text = "listed:";
            for (const auto& d : e.devices)
                text += " " + hex (unsigned (d.vendorId), 4).substr (2) + ":" + hex (unsigned (d.productId), 4).substr (2) + " at "
                        + (d.location.empty() ? "-" : d.location);
            return e.devices.empty() ? "listed: nothing" : text;
        }
        if (e.kind == EventKind::Open)
            return "open " + e.location + " -> " + e.result;
        if (e.kind == EventKind::Outcome)
            return "outcome " + hex (unsigned (e.status), 4) + " " + e.text;
        if (e.kind == EventKind::Note)
            return "note: " + e.text;
        return trace::formatEvent (e).substr (trace::formatEvent (e).find (' ') + 1);
    }

    std::FILE* m_out;
    long long m_lastUs = -1;
    std::string m_pending, m_answers, m_answerDelay;
    long long m_pendingUs = 0;
    Fold m_fold;
};
} // namespace

void showTrace (std::FILE* out, const trace::Trace& t)
{
    for (const auto& [key, value] : t.header)
        std::fprintf (out, "# %s %s\n", key.c_str(), value.c_str());
    Printer printer (out);
    for (const auto& e : t.events)
        printer.event (e);
    printer.end();
}

int runTraceCommand (const std::string& action, const std::string& path)
{
    trace::Trace t;
    trace::Problem problem;
    if (! trace::readFile (path, t, problem))
        return std::fprintf (stderr, "qdxvemo4-sim: %s: %s\n", path.c_str(), problem.text().c_str()), 1;
    if (action == "check")
        return std::printf ("%s: a valid trace, %zu events\n", path.c_str(), t.events.size()), 0;
    showTrace (stdout, t);
    return 0;
}
