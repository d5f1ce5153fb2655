#include "tools/update/Terminal.h"
#include "tools/update/ConsoleLines.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <io.h>
#include <mutex>
#include <thread>
#include <utility>

namespace terminal
{
// The command's files and devices are Win32 handles, never C runtime
// descriptor numbers, so a missing standard stream cannot be taken over.
void guardStandardStreams() {}

// Windows has no SIGPIPE: a write to a pipe whose reader is gone fails, and
// the program carries on.
void outliveOutputReader() {}

// A console, not merely a character device: NUL is one too.
bool inputIsTerminal()
{
    DWORD mode = 0;
    return _isatty (_fileno (stdin)) && GetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), &mode);
}

// Windows ends a console program a few seconds after its console is closed,
// whatever it does: a single update under way is cut off, and only running
// it again finishes the controller. The workers of --all and --watch have
// consoles of their own and finish theirs.
const char* goneTerminalWarning()
{
    return "the console is closing: Windows ends this program within seconds; a single update under way "
           "is cut off (run it again to finish the controller), the updates of --all and --watch under way "
           "finish out of sight";
}

namespace
{
// The console's output mode as the program found it, put back as it ends:
// the console is the user's (cmd.exe's, which may not want the sequences
// interpreted) and outlives the program.
DWORD gModeFound = 0;
bool gModeChanged = false;

void restoreOutputMode()
{
    if (gModeChanged)
        SetConsoleMode (GetStdHandle (STD_OUTPUT_HANDLE), gModeFound);
}
} // namespace

// Windows 10 consoles interpret the progress bar's sequences once asked to;
// a console that refuses gets plain lines.
bool outputIsTerminal()
{
    const HANDLE out = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (! _isatty (_fileno (stdout)) || ! GetConsoleMode (out, &mode))
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    if (! SetConsoleMode (out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    if (! std::exchange (gModeChanged, true))
    {
        gModeFound = mode;
        std::atexit (restoreOutputMode);
    }
    return true;
}

// The window's width, not the buffer's, which may be far wider.
int outputColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (! GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
} // namespace terminal

namespace
{
// Lines read from standard input by the reader thread, taken by the message
// thread. Never deleted: the reader may still be waiting for input when the
// program ends.
struct TypedLines
{
    std::mutex lock;
    std::deque<std::string> lines;
    bool ended = false; // the input's end: every later question gets an empty line
};

TypedLines& typedLines()
{
    static auto* lines = new TypedLines;
    return *lines;
}

void keepLine (std::string line, bool end)
{
    if (! line.empty() && line.back() == '\r')
        line.pop_back();
    auto& typed = typedLines();
    const std::lock_guard<std::mutex> hold (typed.lock);
    if (! end || ! line.empty())
        typed.lines.push_back (std::move (line));
    typed.ended = end;
}

// A pipe or file: blocking reads, one byte at a time, up to its end.
void readPipeLines (HANDLE in)
{
    std::string line;
    for (;;)
    {
        char c = 0;
        DWORD n = 0;
        if (! ReadFile (in, &c, 1, &n, nullptr) || n == 0)
            return keepLine (std::move (line), true);
        if (c == '\n')
            keepLine (std::exchange (line, {}), false);
        else
            line += c;
    }
}

std::string utf8Of (const wchar_t* chars, DWORD count)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, chars, (int) count, nullptr, 0, nullptr, nullptr);
    std::string text ((std::size_t) std::max (size, 0), '\0');
    if (size > 0)
        WideCharToMultiByte (CP_UTF8, 0, chars, (int) count, text.data(), size, nullptr, nullptr);
    return text;
}

// A console: ReadConsoleW in line mode, as typed, in UTF-16 whatever the
// code page. A console's ReadFile that Ctrl-C cuts short succeeds with
// nothing read, which looked like the input's end (and so a "no" where the
// user interrupted); ConsoleLines tells it.
void readConsoleLines (HANDLE in)
{
    ConsoleLines console;
    for (;;)
    {
        wchar_t chars[256];
        DWORD n = 0;
        // Ctrl-C or Ctrl-Break: success with nothing read, or on some
        // consoles a failure that says so (aborted); either is no answer.
        SetLastError (ERROR_SUCCESS);
        if (! ReadConsoleW (in, chars, 256, &n, nullptr) && GetLastError() != ERROR_OPERATION_ABORTED)
            return keepLine ({}, true);
        if (console.take (utf8Of (chars, n)) == ConsoleLines::Read::Ended)
            return keepLine ({}, true);
        for (; ! console.lines().empty(); console.lines().pop_front())
            keepLine (console.lines().front(), false);
    }
}

void readLines()
{
    const HANDLE in = GetStdHandle (STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode (in, &mode))
        readConsoleLines (in);
    else
        readPipeLines (in);
}
} // namespace

// The console's input cannot be watched by the message loop as a descriptor
// is on Linux: a reader thread, started at the first question, reads it for
// the rest of the program.
TypedLine::TypedLine()
{
    static std::once_flag started;
    std::call_once (started, [] { std::thread (readLines).detach(); });
}

TypedLine::~TypedLine() = default;

bool TypedLine::arrived()
{
    if (m_arrived)
        return true;
    auto& typed = typedLines();
    const std::lock_guard<std::mutex> hold (typed.lock);
    if (! typed.lines.empty())
    {
        m_text = std::move (typed.lines.front());
        typed.lines.pop_front();
        m_arrived = true;
    }
    else
        m_arrived = typed.ended;
    return m_arrived;
}
