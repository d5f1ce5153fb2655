/*
 * Reads and writes traces: a first line "# " plus kMagic, then "# key value" header lines, then
 * one event per line as a time in microseconds, a kind word and the words that kind carries, the
 * whole text gzip-compressed. formatHeader and formatEvent write exactly what parseText reads
 * back; locationWord, hexTrimmed and deviceWord are the writing halves of locationOf, parseHex and
 * parseDevice. Reading runs readFile, parseGzip, gunzip, parseText, parseEvent, parseFields and
 * stops at the first Problem, with its line number when it has one. GzipWriter streams text
 * through deflate into a caller's sink, and gzip collects one whole text that way.
 */
#include "hid/TraceFormat.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace trace
{
namespace
{
struct KindName
{
    EventKind kind;
    const char* name;
};
// Used both ways: eventName turns a kind into its word and kindNamed turns a word back into a
// kind. A kind left out of this table is written as "?" and cannot be read back.
const KindName kKinds[] = {
    { EventKind::List, "list" },       { EventKind::Open, "open" },     { EventKind::Listen, "listen" },
    { EventKind::Out, "out" },         { EventKind::In, "in" },         { EventKind::Arrive, "arrive" },
    { EventKind::Remove, "remove" },   { EventKind::Close, "close" },   { EventKind::Timeout, "timeout" },
    { EventKind::Note, "note" },       { EventKind::Outcome, "outcome" }, { EventKind::Skipped, "skipped" },
};

// resultWord picks a word by its index, so the order here is the numbering: 0 gives "ok", and
// anything outside the table gives "other". isResultWord accepts exactly these words.
const char* const kResults[] = { "ok", "no-access", "no-device", "busy", "would-block",
                                 "short-write", "no-resources", "bad-argument", "other" };

// The comma expression stores the kind and returns true; on an unknown word, kind is left as it
// was.
bool kindNamed (const std::string& name, EventKind& kind)
{
    for (const auto& k : kKinds)
        if (name == k.name)
            return kind = k.kind, true;
    return false;
}

bool isResultWord (const std::string& word)
{
    for (const char* r : kResults)
        if (word == r)
            return true;
    return false;
}

// A location (or any text that must stay one word) as one word: "-" for
// none, blanks never.
std::string locationWord (const std::string& location)
{
    if (location.empty())
        return "-";
    std::string word = location;
    for (char& c : word)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = '_';
    return word;
}

std::string locationOf (const std::string& word) { return word == "-" ? std::string() : word; }

// A note's text as its line holds it: no line ends inside. The reader applies
// it too, so a carriage return in a file (an editor's CRLF, a device's own
// text) reads as the same blank the writer would have put there.
std::string oneLine (std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The bytes up to the last one that is not zero; "-" when all are.
std::string hexTrimmed (const std::vector<std::uint8_t>& bytes)
{
    // Trailing zero bytes are dropped because the event also writes the length, from which
    // parseHex refills them: { 0x01, 0x00, 0xab, 0x00, 0x00 } is written as "0100ab".
    std::size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == 0)
        --used;
    if (used == 0)
        return "-";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve (used * 2);
    for (std::size_t i = 0; i < used; ++i)
        hex += digits[bytes[i] >> 4], hex += digits[bytes[i] & 15];
    return hex;
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytes always ends up exactly length long and zero-filled, so "0100ab" with length 5 becomes 01
// 00 ab 00 00, and "-" gives all zeros. An odd digit count, or more bytes than the length, is
// refused.
bool parseHex (const std::string& hex, std::size_t length, std::vector<std::uint8_t>& bytes, std::string& why)
{
    bytes.assign (length, 0);
    if (hex == "-")
        return true;
    if (hex.size() % 2 != 0 || hex.size() / 2 > length)
        return why = "bytes do not fit the length", false;
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        const int hi = hexDigit (hex[i]), lo = hexDigit (hex[i + 1]);
        if (hi < 0 || lo < 0)
            return why = "not hexadecimal: " + hex.substr (i, 2), false;
        bytes[i / 2] = std::uint8_t (hi * 16 + lo);
    }
    return true;
}

bool parseNumber (const std::string& word, long long low, long long high, long long& value, int base = 10)
{
    // An empty word is refused before strtoll, which would stop at once and read it as 0. A
    // leading sign is refused too, even though strtoll would take one.
    if (word.empty() || word.size() > 20 || word[0] == '-' || word[0] == '+')
        return false;
    char* end = nullptr;
    const long long v = std::strtoll (word.c_str(), &end, base);
    // A non-null *end means text followed the number, such as "12x", and the word is refused.
    if (*end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Stream extraction splits at any whitespace, so runs of blanks give no empty words.
std::vector<std::string> words (const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in (line);
    for (std::string w; in >> w;)
        out.push_back (w);
    return out;
}

// vvvv:pppp:bbbb@location
bool parseDevice (const std::string& word, Device& d)
{
    const auto at = word.find ('@');
    // The layout is fixed: four hex digits at 0 to 3, 5 to 8 and 10 to 13, and the '@' at 14, as
    // in "1234:abcd:0100@1-2.3". With '@' at 14 the word has at least 15 characters, so the checks
    // of [4] and [9] stay inside it.
    if (at != 14 || word[4] != ':' || word[9] != ':')
        return false;
    long long v = 0, p = 0, b = 0;
    if (! parseNumber (word.substr (0, 4), 0, 0xFFFF, v, 16) || ! parseNumber (word.substr (5, 4), 0, 0xFFFF, p, 16)
        || ! parseNumber (word.substr (10, 4), 0, 0xFFFF, b, 16))
        return false;
    // d is filled even when the next line refuses the word: a '@' with nothing after it fails.
    d = { int (v), int (p), int (b), locationOf (word.substr (at + 1)) };
    return at + 1 < word.size();
}

std::string deviceWord (const Device& d)
{
    char text[32];
    std::snprintf (text, sizeof text, "%04x:%04x:%04x@", d.vendorId & 0xFFFF, d.productId & 0xFFFF, d.bcdDevice & 0xFFFF);
    return text + locationWord (d.location);
}

// The words after the time and the kind, by kind.
bool parseFields (const std::vector<std::string>& w, Event& e, std::string& why)
{
    // parseEvent passes only lines of two or more words, so n is the count of fields after the
    // time and the kind. want stores the reason when that count differs.
    const std::size_t n = w.size() - 2;
    auto want = [&] (std::size_t count) { return n == count || (why = "expected " + std::to_string (count) + " fields", false); };
    long long number = 0;
    switch (e.kind)
    {
        case EventKind::List:
            // A list may hold any number of devices, none included.
            for (std::size_t i = 2; i < w.size(); ++i)
            {
                Device d;
                if (! parseDevice (w[i], d))
                    return why = "not a device: " + w[i], false;
                e.devices.push_back (d);
            }
            return true;
        case EventKind::Open:
            if (! want (2)) return false;
            e.location = locationOf (w[2]), e.result = w[3];
            return isResultWord (e.result) || (why = "unknown result " + e.result, false);
        case EventKind::Listen:
            if (! want (2)) return false;
            e.location = locationOf (w[2]);
            return parseNumber (w[3], 1, kMaxReport, e.count) || (why = "bad report length", false);
        case EventKind::Out:
        case EventKind::In:
            // Out carries length, hex and result; In carries length and hex only. This matches
            // formatEvent.
            if (! want (e.kind == EventKind::Out ? 3 : 2)) return false;
            if (! parseNumber (w[2], 1, kMaxReport, number))
                return why = "bad report length " + w[2], false;
            if (e.kind == EventKind::Out && ! isResultWord (e.result = w[4]))
                return why = "unknown result " + w[4], false;
            // The length in w[2] decides the byte count, so trimmed hex is padded back to its full
            // size.
            return parseHex (w[3], std::size_t (number), e.bytes, why);
        case EventKind::Arrive:
        case EventKind::Remove:
        case EventKind::Close:
            if (! want (1)) return false;
            return e.location = locationOf (w[2]), true;
        case EventKind::Timeout:
            return want (0);
        case EventKind::Note:
            return true; // the text is taken whole by parseEvent
        case EventKind::Outcome:
            if (! want (2)) return false;
            // formatEvent writes "0x" and four upper-case digits. Base 16 also accepts lower case
            // here.
            if (w[2].rfind ("0x", 0) != 0 || ! parseNumber (w[2].substr (2), 0, 0xFFFF, number, 16))
                return why = "bad status " + w[2], false;
            return e.status = int (number), e.text = w[3], true;
        case EventKind::Skipped:
            // The count must lie between 1 and 2^40.
            return want (1) && (parseNumber (w[2], 1, 1LL << 40, e.count) || (why = "bad count", false));
    }
    // Reached only for a kind value that no case of the switch names.
    return why = "unknown event", false;
}

// The rest of the line after the first two words, as written; the words end
// at the blanks that end them for words().
std::string textAfterTwoWords (const std::string& line)
{
    // These are the blanks that stream extraction skips in the "C" locale, so the words end where
    // words() ends them. Only the single blank after the kind is dropped: "12 note  hi" gives "
    // hi", which keeps the note's own spacing.
    static const char* const blanks = " \t\n\v\f\r";
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i)
    {
        at = line.find_first_not_of (blanks, at);
        at = line.find_first_of (blanks, at);
        if (at == std::string::npos)
            return {};
    }
    return line.substr (at + 1);
}

bool parseHeaderLine (const std::string& line, Header& header, std::string& why)
{
    // parseText sends only lines that start with "# ". The key runs up to the first space and may
    // hold lower-case letters and '-' only; without a space, the value is empty.
    const std::string body = line.substr (2);
    const auto space = body.find (' ');
    const std::string key = body.substr (0, space);
    if (key.empty() || key.find_first_not_of ("abcdefghijklmnopqrstuvwxyz-") != std::string::npos)
        return why = "bad header field", false;
    header.emplace_back (key, space == std::string::npos ? std::string() : body.substr (space + 1));
    return true;
}

bool gunzip (const std::vector<std::uint8_t>& bytes, std::string& text, std::string& why)
{
    // The two bytes checked are the gzip magic number. Window bits of 15 + 16 make inflate expect
    // the gzip wrapper.
    if (bytes.size() < 2 || bytes[0] != 0x1f || bytes[1] != 0x8b)
        return why = bytes.empty() ? "empty file" : "not a gzip file", false;
    z_stream z {};
    if (inflateInit2 (&z, 15 + 16) != Z_OK)
        return why = "out of memory", false;
    z.next_in = const_cast<Bytef*> (bytes.data());
    z.avail_in = uInt (bytes.size());
    std::uint8_t chunk[16384];
    int rc = Z_OK;
    // The loop runs while inflate returns Z_OK. Z_BUF_ERROR with no input left means the stream
    // ended early, and Z_DATA_ERROR + 100 marks that case with a code zlib does not use itself.
    while (rc == Z_OK)
    {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate (&z, Z_NO_FLUSH);
        text.append (reinterpret_cast<const char*> (chunk), sizeof chunk - z.avail_out);
        // The limit is checked after the chunk is appended, so text can pass kMaxText by up to one
        // chunk before the loop stops.
        if (text.size() > kMaxText)
            rc = Z_MEM_ERROR;
        else if (rc == Z_BUF_ERROR && z.avail_in == 0)
            rc = Z_DATA_ERROR + 100; // the input ended inside the stream
    }
    inflateEnd (&z);
    if (rc == Z_STREAM_END)
        return true;
    why = rc == Z_MEM_ERROR ? "more than a trace can hold unpacked"
          : rc == Z_DATA_ERROR + 100 ? "cut short: the compressed data ends too early"
                                     : "corrupt compressed data";
    return false;
}
} // namespace

const char* eventName (EventKind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

const char* resultWord (int hidResult)
{
    return hidResult >= 0 && hidResult < int (std::size (kResults)) ? kResults[hidResult] : "other";
}

std::string Trace::field (const std::string& key) const
{
    for (const auto& [k, v] : header)
        if (k == key)
            return v;
    return {};
}

std::string Problem::text() const
{
    return line > 0 ? "line " + std::to_string (line) + ": " + what : what;
}

std::string formatHeader (const Header& header)
{
    std::string text = std::string ("# ") + kMagic + "\n";
    for (const auto& [key, value] : header)
        text += "# " + key + (value.empty() ? "" : " " + value) + "\n";
    return text;
}

std::string formatEvent (const Event& e)
{
    std::string line = std::to_string (e.us) + " " + eventName (e.kind);
    switch (e.kind)
    {
        case EventKind::List:
            for (const auto& d : e.devices)
                line += " " + deviceWord (d);
            break;
        case EventKind::Open: line += " " + locationWord (e.location) + " " + e.result; break;
        case EventKind::Listen: line += " " + locationWord (e.location) + " " + std::to_string (e.count); break;
        case EventKind::Out: line += " " + std::to_string (e.bytes.size()) + " " + hexTrimmed (e.bytes) + " " + e.result; break;
        case EventKind::In: line += " " + std::to_string (e.bytes.size()) + " " + hexTrimmed (e.bytes); break;
        case EventKind::Arrive:
        case EventKind::Remove:
        case EventKind::Close: line += " " + locationWord (e.location); break;
        case EventKind::Timeout: break;
        case EventKind::Note: line += " " + oneLine (e.text); break;
        case EventKind::Outcome:
        {
            char status[16];
            // The status is cut to 16 bits so that it always fits the four digits parseFields
            // accepts.
            std::snprintf (status, sizeof status, "0x%04X", unsigned (e.status) & 0xFFFF);
            line += std::string (" ") + status + " " + (e.text.empty() ? "-" : locationWord (e.text));
            break;
        }
        case EventKind::Skipped: line += " " + std::to_string (e.count); break;
    }
    return line;
}

bool parseEvent (const std::string& line, Event& e, std::string& why)
{
    const auto w = words (line);
    if (w.size() < 2)
        return why = "not an event: expected TIME KIND ...", false;
    // The event is reset so that no field from an earlier parse carries over.
    e = Event {};
    if (! parseNumber (w[0], 0, 1LL << 50, e.us))
        return why = "bad time " + w[0], false;
    if (! kindNamed (w[1], e.kind))
        return why = "unknown event " + w[1], false;
    // A note's text comes from the raw line, not from the words, so that its inner spacing
    // survives.
    if (e.kind == EventKind::Note)
        e.text = oneLine (textAfterTwoWords (line));
    return parseFields (w, e, why);
}

bool parseText (const std::string& text, Trace& trace, Problem& problem)
{
    trace = Trace {};
    std::istringstream in (text);
    std::string line;
    long number = 0;
    bool events = false;
    for (; std::getline (in, line); )
    {
        ++number;
        // getline sets eof only when the text ran out before a newline. So a trace whose last line
        // lacks its end, such as a file cut off mid-write, is refused. A text ending in "\n" fails
        // the next getline instead.
        if (in.eof()) // the text ended before the line's newline
            return problem = { number, "cut short: the last line has no end" }, false;
        std::string why;
        if (number == 1 && line != std::string ("# ") + kMagic)
            return problem = { 1, "not a trace: the first line is not \"# " + std::string (kMagic) + "\"" }, false;
        if (number == 1)
            continue;
        // "# " lines count as header only before the first event. After that they go to parseEvent
        // and fail there as a bad time.
        if (line.rfind ("# ", 0) == 0 && ! events)
        {
            if (! parseHeaderLine (line, trace.header, why))
                return problem = { number, why }, false;
            continue;
        }
        events = true;
        Event e;
        if (! parseEvent (line, e, why))
            return problem = { number, why }, false;
        // Times may repeat but never decrease.
        if (! trace.events.empty() && e.us < trace.events.back().us)
            return problem = { number, "time goes backwards" }, false;
        e.line = number;
        trace.events.push_back (std::move (e));
    }
    // An empty text reaches this point with no line read.
    if (number == 0)
        return problem = { 0, "empty trace" }, false;
    return true;
}

bool parseGzip (const std::vector<std::uint8_t>& bytes, Trace& trace, Problem& problem)
{
    std::string text, why;
    if (! gunzip (bytes, text, why))
        return problem = { 0, why }, false;
    return parseText (text, trace, problem);
}

bool readFile (const std::string& path, Trace& trace, Problem& problem)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return problem = { 0, "cannot read " + path }, false;
    // The whole file is read into memory before it is unpacked.
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return parseGzip (bytes, trace, problem);
}

// --- writing ------------------------------------------------------------------

struct GzipWriter::Stream
{
    z_stream z {};
};

GzipWriter::GzipWriter (Sink sink) : m_stream (new Stream()), m_sink (std::move (sink))
{
    // Level 1: the writer keeps up with a whole update on a busy machine.
    deflateInit2 (&m_stream->z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
}

GzipWriter::~GzipWriter()
{
    finish();
    deflateEnd (&m_stream->z);
    delete m_stream;
}

void GzipWriter::pump (int flush)
{
    std::uint8_t chunk[16384];
    auto& z = m_stream->z;
    do
    {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        deflate (&z, flush);
        if (const std::size_t n = sizeof chunk - z.avail_out)
            m_sink (chunk, n);
    } while (z.avail_out == 0);
}

void GzipWriter::write (const std::string& text)
{
    if (m_finished || text.empty())
        return;
    // With output room left after pump, deflate has taken all of the input. So text need not
    // outlive this call.
    m_stream->z.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (text.data()));
    m_stream->z.avail_in = uInt (text.size());
    pump (Z_NO_FLUSH);
}

void GzipWriter::finish()
{
    // finish runs once: the destructor calls it again so that the trailer is always written, and
    // anything written after it is dropped.
    if (m_finished)
        return;
    m_finished = true;
    m_stream->z.avail_in = 0;
    pump (Z_FINISH);
}

std::vector<std::uint8_t> gzip (const std::string& text)
{
    std::vector<std::uint8_t> out;
    {
        GzipWriter writer ([&out] (const std::uint8_t* p, std::size_t n) { out.insert (out.end(), p, p + n); });
        writer.write (text);
    }
    return out;
}
} // namespace trace
