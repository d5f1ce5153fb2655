#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The trace file: what the device link saw, as text lines compressed with
// gzip (readable with zcat), described in docs/trace-format.md. Header lines
// begin with "# " and come first; every other line is one event, its time in
// microseconds from the start of the recording first. Written by the
// recording layer (hid/HidTrace.h), read by qdxvemo4-sim (trace show, trace
// check, run --replay) and the tests. No JUCE and no protocol knowledge:
// bytes are bytes here.
namespace trace
{
constexpr const char* kMagic = "qdxvemo4-trace 1";
constexpr std::size_t kMaxReport = 4096;      // longer reports are refused as corrupt
constexpr std::size_t kMaxText = 64 * 1024 * 1024; // the most a trace may hold unpacked

enum class EventKind
{
    List,    // the controllers the link was shown: devices
    Open,    // location, result
    Listen,  // location, length: the size of the link's input reports
    Out,     // bytes (length), result
    In,      // bytes (length)
    Arrive,  // location
    Remove,  // location
    Close,   // location
    Timeout, // an exchange waited its whole time for an answer
    Note,    // text: a line of the device link's own diagnostics
    Outcome, // status, text (verified, not-verified, complete, failed, ...)
    Skipped, // count: exchanges left out here (a failure report keeps the last ones)
};

const char* eventName (EventKind kind);

struct Device
{
    int vendorId = 0, productId = 0, bcdDevice = 0;
    std::string location;
    bool operator== (const Device& o) const
    {
        return vendorId == o.vendorId && productId == o.productId && bcdDevice == o.bcdDevice && location == o.location;
    }
};

struct Event
{
    long long us = 0;
    EventKind kind = EventKind::Note;
    std::string location;
    std::string result;          // Open, Out: "ok" or a result word
    std::vector<std::uint8_t> bytes; // Out, In: the whole report, trailing zeros included
    std::vector<Device> devices; // List
    std::string text;            // Note, Outcome
    int status = 0;              // Outcome
    long long count = 0;         // Listen (report length), Skipped
    long line = 0;               // where it was read (1 = the file's first line); 0 when not read
};

// Header fields in the order they were written: program, version, system,
// file, file-version, file-date, file-crc, recorded, and any others.
using Header = std::vector<std::pair<std::string, std::string>>;

struct Trace
{
    Header header;
    std::vector<Event> events;
    std::string field (const std::string& key) const; // "" when absent
};

// One line without its newline.
std::string formatEvent (const Event& event);
std::string formatHeader (const Header& header);

// Why a file is not a trace: the line (1 = the first) and what is wrong with it.
struct Problem
{
    long line = 0;
    std::string what;
    std::string text() const;
};

bool parseEvent (const std::string& line, Event& event, std::string& why);
bool parseText (const std::string& text, Trace& trace, Problem& problem);
// gzip bytes, then parseText; a file that is not gzip, cut short or too big
// to be a trace is a problem of line 0.
bool parseGzip (const std::vector<std::uint8_t>& bytes, Trace& trace, Problem& problem);
bool readFile (const std::string& path, Trace& trace, Problem& problem);

// Text in, gzip out, in pieces: each call hands what it compressed so far
// to `sink`. finish() ends the stream.
class GzipWriter
{
public:
    using Sink = std::function<void (const std::uint8_t*, std::size_t)>;
    explicit GzipWriter (Sink sink);
    ~GzipWriter();
    GzipWriter (const GzipWriter&) = delete;
    GzipWriter& operator= (const GzipWriter&) = delete;

    void write (const std::string& text);
    void finish();

private:
    void pump (int flush);
    struct Stream;
    Stream* m_stream;
    Sink m_sink;
    bool m_finished = false;
};

std::vector<std::uint8_t> gzip (const std::string& text);

// The result words of Open and Out lines: "ok", "no-access", "no-device",
// "busy", "would-block", "short-write", "no-resources", "bad-argument", "other".
const char* resultWord (int hidResult);
} // namespace trace
