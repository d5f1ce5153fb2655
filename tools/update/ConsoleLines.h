#pragma once

#include <deque>
#include <string>

// The typed lines that the reads of a console make (on Windows, ReadConsoleW
// in line mode, converted to UTF-8): each read hands over characters up to
// and with Enter's "\r\n", a long line in several reads. Platform-neutral,
// so that what each read means is tested everywhere.
//
// A read of no character is never the end of a console's input: Ctrl-C or
// Ctrl-Break cut it short, and the console's control handler tells the
// interrupt (Interrupts.h). It is no answer either: taken as an empty line,
// it read as "no" where the user interrupted. What was typed before it is
// dropped, as the console drops it. Ctrl-Z alone on a line is the end of the
// input, as the C runtime takes it.
class ConsoleLines
{
public:
    enum class Read
    {
        Typed,       // characters, maybe lines (see lines())
        Interrupted, // nothing read: Ctrl-C or Ctrl-Break
        Ended,       // Ctrl-Z: no more input
    };

    Read take (const std::string& chars);

    // The whole lines so far, oldest first, without their ends.
    std::deque<std::string>& lines() { return m_lines; }

private:
    std::string m_pending;
    std::deque<std::string> m_lines;
};
