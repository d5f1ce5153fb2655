// What each read of a console means for the typed answer (Windows'
// ReadConsoleW in line mode), tested where it builds: everywhere.
#include "tools/update/ConsoleLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Read = ConsoleLines::Read;

struct ReadsCase
{
    const char* name;
    std::vector<std::string> reads;
    Read last;                       // what the last read meant
    std::vector<std::string> lines;  // the whole lines they made
};

const ReadsCase kCases[] = {
    { "answer", { "y\r\n" }, Read::Typed, { "y" } },
    { "bare Enter is an empty line, no at once", { "\r\n" }, Read::Typed, { "" } },
    { "Ctrl-C before anything typed", { "" }, Read::Interrupted, {} },
    { "Ctrl-C drops what was typed before it", { "ye", "", "n\r\n" }, Read::Typed, { "n" } },
    { "a long line in several reads", { "ye", "s\r\n" }, Read::Typed, { "yes" } },
    { "lines typed ahead come in order", { "n\r\ny\r\n" }, Read::Typed, { "n", "y" } },
    { "UTF-8 text is kept", { "\xc3\xa9\r\n" }, Read::Typed, { "\xc3\xa9" } },
    { "Ctrl-Z alone ends the input", { "\x1a\r\n" }, Read::Ended, {} },
};
} // namespace

TEST (ConsoleLinesTest, EachReadMeansWhatTheUserDid)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        ConsoleLines console;
        Read last = Read::Typed;
        for (const auto& r : c.reads)
            last = console.take (r);
        EXPECT_EQ (last, c.last);
        const std::vector<std::string> lines (console.lines().begin(), console.lines().end());
        EXPECT_EQ (lines, c.lines);
    }
}
