#pragma once

#include "hid/TraceFormat.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The recorder behind hid/HidTrace.h: the queue the link's threads stamp
// events into, the thread that drains it, and the memory of the failure
// report. Internal to hid/.
namespace hidtrace
{
class TraceRecorder
{
public:
    using Sink = trace::GzipWriter::Sink;

    // sink receives the record file's gzip bytes (none: no record file).
    TraceRecorder (trace::Header header, Sink sink);
    ~TraceRecorder(); // drains the queue, ends the record file

    // Any thread. The event's time is stamped here, in queue order.
    void push (trace::Event event);
    // A request: queued (and stamped) before it is sent, so that its answer,
    // which may come before the send returns, is never queued ahead of it.
    // Its result follows with complete; nothing after it is written before.
    long long pushRequest (trace::Event event);
    void complete (long long ticket, const char* result);
    void setHeaderField (const std::string& key, const std::string& value);
    // Waits until everything pushed so far has been taken by the thread.
    void flush();
    // The failure report's text: header, then the kept events in order.
    std::string reportText();

private:
    struct Exchange
    {
        long long seq = 0;
        std::vector<trace::Event> events;
    };

    void drain();
    void take (std::vector<trace::Event>& batch);
    void takeReady (std::vector<trace::Event>& batch);
    void toFile (const trace::Event& e, std::string& lines); // appends its lines
    void remember (trace::Event e);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point m_start = Clock::now();

    std::mutex m_mutex; // guards the queue, the header and the counts below
    std::condition_variable m_wake, m_taken;
    struct Slot
    {
        trace::Event event;
        bool waiting = false; // a request whose result is still to come
    };
    std::deque<Slot> m_queue;
    long long m_queueFront = 0; // the ticket of m_queue.front()
    trace::Header m_header;
    bool m_stopping = false;
    bool m_idle = false;        // the thread waits for the next event, untimed
    bool m_flushWanted = false; // flush asks for a batch now
    long long m_pushed = 0, m_drained = 0;

    // The thread's own, and reportText's under m_memoryMutex.
    std::mutex m_memoryMutex;
    std::unique_ptr<trace::GzipWriter> m_file;
    bool m_headerWritten = false;
    std::vector<trace::Event> m_beforeHeader; // until the header is complete
    std::deque<Exchange> m_exchanges;
    std::vector<std::pair<long long, trace::Event>> m_others;
    long long m_seq = 0, m_dropped = 0;

    std::thread m_thread;
};
} // namespace hidtrace
