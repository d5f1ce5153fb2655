#include "hid/TraceRecorder.h"

#include "hid/HidTrace.h"

#include <algorithm>
#include <utility>

namespace hidtrace
{
namespace
{
// How long queued events wait for the thread at most: long enough that the
// exchanges of a whole update cost it a few hundred wake-ups, short enough
// that the queue stays small.
constexpr auto kDrainEvery = std::chrono::milliseconds (20);
// Events held back until the header is complete (the first request, by
// when the update file is known); past that the header goes out as it is.
constexpr std::size_t kMostBeforeHeader = 10000;
// Every event that is not an exchange is kept for the failure report, up to
// this many: a controller plugged in and out for hours fills no memory.
constexpr std::size_t kMostOthers = 20000;

bool isData (trace::EventKind kind) { return kind == trace::EventKind::Out || kind == trace::EventKind::In; }
} // namespace

TraceRecorder::TraceRecorder (trace::Header header, Sink sink) : m_header (std::move (header))
{
    if (sink)
        m_file = std::make_unique<trace::GzipWriter> (std::move (sink));
    m_thread = std::thread ([this] { drain(); });
}

TraceRecorder::~TraceRecorder()
{
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TraceRecorder::push (trace::Event event)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        event.us = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - m_start).count();
        m_queue.push_back ({ std::move (event), false });
        ++m_pushed;
        wake = std::exchange (m_idle, false);
    }
    // Only the first event after a quiet spell wakes the thread; while
    // events come it drains every kDrainEvery by itself, so that a request
    // costs its sender no system call.
    if (wake)
        m_wake.notify_all();
}

long long TraceRecorder::pushRequest (trace::Event event)
{
    long long ticket = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        event.us = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - m_start).count();
        m_queue.push_back ({ std::move (event), true });
        ticket = m_pushed++;
        wake = std::exchange (m_idle, false);
    }
    if (wake)
        m_wake.notify_all();
    return ticket;
}

void TraceRecorder::complete (long long ticket, const char* result)
{
    std::lock_guard<std::mutex> lock (m_mutex);
    const long long at = ticket - m_queueFront;
    if (at < 0 || at >= (long long) m_queue.size())
        return;
    m_queue[(std::size_t) at].event.result = result;
    m_queue[(std::size_t) at].waiting = false;
}

// Mutex held: the events up to the first request still waiting for its result.
void TraceRecorder::takeReady (std::vector<trace::Event>& batch)
{
    while (! m_queue.empty() && ! m_queue.front().waiting)
    {
        batch.push_back (std::move (m_queue.front().event));
        m_queue.pop_front();
        ++m_queueFront;
    }
}

void TraceRecorder::setHeaderField (const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock (m_mutex);
    for (auto& [k, v] : m_header)
        if (k == key)
            return void (v = value);
    m_header.emplace_back (key, value);
}

void TraceRecorder::flush()
{
    std::unique_lock<std::mutex> lock (m_mutex);
    const long long wanted = m_pushed;
    m_flushWanted = true;
    m_idle = false;
    m_wake.notify_all();
    m_taken.wait (lock, [&] { return m_drained >= wanted || m_stopping; });
}

void TraceRecorder::drain()
{
    std::vector<trace::Event> batch;
    std::unique_lock<std::mutex> lock (m_mutex);
    for (;;)
    {
        // Nothing queued: no wake-ups until something comes (a window left
        // open for hours costs nothing); then one batch every kDrainEvery.
        if (m_queue.empty() && ! m_stopping && ! m_flushWanted)
        {
            m_idle = true;
            m_wake.wait (lock, [this] { return ! m_idle || m_stopping; });
        }
        m_wake.wait_for (lock, kDrainEvery, [this] { return m_stopping || m_flushWanted; });
        m_flushWanted = false;
        const bool last = m_stopping;
        if (last) // nothing is sent any more: a result still missing never comes
            for (auto& slot : m_queue)
                slot.waiting = false;
        takeReady (batch);
        const long long count = m_queueFront;
        lock.unlock();
        take (batch);
        batch.clear();
        lock.lock();
        m_drained = count;
        m_taken.notify_all();
        if (last && m_queue.empty())
            break;
    }
    lock.unlock();
    std::lock_guard<std::mutex> memory (m_memoryMutex);
    if (m_file != nullptr)
    {
        std::string lines;
        if (! m_headerWritten)
            toFile (trace::Event { 0, trace::EventKind::Out, {}, {}, {}, {}, {}, 0, 0 }, lines); // what waits
        m_file->write (lines);
        m_file->finish();
    }
}

// A batch goes to the compressor in one piece: a deflate call per line
// would cost the writer more than the formatting.
void TraceRecorder::take (std::vector<trace::Event>& batch)
{
    std::lock_guard<std::mutex> memory (m_memoryMutex);
    std::string lines;
    for (auto& e : batch)
    {
        if (m_file != nullptr)
            toFile (e, lines);
        remember (std::move (e));
    }
    if (m_file != nullptr)
        m_file->write (lines);
}

// Events wait for the header's update file; the first request (or the end,
// with an empty marker that is not written) lets them out.
void TraceRecorder::toFile (const trace::Event& e, std::string& lines)
{
    const bool marker = e.kind == trace::EventKind::Out && e.bytes.empty();
    if (! m_headerWritten && e.kind != trace::EventKind::Out && m_beforeHeader.size() < kMostBeforeHeader)
        return m_beforeHeader.push_back (e);
    if (! m_headerWritten)
    {
        trace::Header header;
        {
            std::lock_guard<std::mutex> lock (m_mutex);
            header = m_header;
        }
        lines += trace::formatHeader (header);
        for (const auto& held : m_beforeHeader)
            lines.append (trace::formatEvent (held)).push_back ('\n');
        m_beforeHeader.clear();
        m_headerWritten = true;
    }
    if (! marker)
        lines.append (trace::formatEvent (e)).push_back ('\n');
}

// An exchange is a request and the reports that follow it; reports before
// any request make one of their own.
void TraceRecorder::remember (trace::Event e)
{
    const long long seq = m_seq++;
    if (! isData (e.kind))
    {
        if (m_others.size() < kMostOthers)
            m_others.emplace_back (seq, std::move (e));
        return;
    }
    if (e.kind == trace::EventKind::Out || m_exchanges.empty())
        m_exchanges.push_back ({ seq, {} });
    m_exchanges.back().events.push_back (std::move (e));
    if (m_exchanges.size() > std::size_t (kReportExchanges))
    {
        m_exchanges.pop_front();
        ++m_dropped;
    }
}

std::string TraceRecorder::reportText()
{
    flush();
    trace::Header header;
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        header = m_header;
    }
    header.emplace_back ("kind", "failure report: the last " + std::to_string (kReportExchanges)
                                     + " exchanges and every other event");
    std::string text = trace::formatHeader (header);
    std::lock_guard<std::mutex> memory (m_memoryMutex);
    auto other = m_others.begin();
    bool toldSkipped = m_dropped == 0;
    for (const auto& exchange : m_exchanges)
    {
        for (; other != m_others.end() && other->first < exchange.seq; ++other)
            text += trace::formatEvent (other->second) + "\n";
        if (! toldSkipped)
        {
            trace::Event skipped { exchange.events.front().us, trace::EventKind::Skipped, {}, {}, {}, {}, {}, 0, m_dropped };
            text += trace::formatEvent (skipped) + "\n";
            toldSkipped = true;
        }
        for (const auto& e : exchange.events)
            text += trace::formatEvent (e) + "\n";
    }
    for (; other != m_others.end(); ++other)
        text += trace::formatEvent (other->second) + "\n";
    return text;
}
} // namespace hidtrace
