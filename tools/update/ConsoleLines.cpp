/*
 * Splits the characters of successive console reads into whole lines. A partial line waits in
 * m_pending, an empty read drops it, and a Ctrl-Z line ends the input.
 */
#include "ConsoleLines.h"

ConsoleLines::Read ConsoleLines::take (const std::string& chars)
{
    if (chars.empty())
    {
        m_pending.clear();
        return Read::Interrupted;
    }
    m_pending += chars;
    // Each pass takes one line and erases it with its "\n"; a tail without "\n" waits for the next
    // read.
    for (std::size_t end; (end = m_pending.find ('\n')) != std::string::npos; m_pending.erase (0, end + 1))
    {
        std::string line = m_pending.substr (0, end);
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "\x1a")
            return m_pending.clear(), Read::Ended;
        m_lines.push_back (std::move (line));
    }
    return Read::Typed;
}
