#include "tools/update/Terminal.h"

#include <windows.h>

#include <cstdio>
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
// whatever it does: an update under way is cut off, and only running it
// again finishes the controller.
const char* goneTerminalWarning()
{
    return "the console is closing: Windows ends the program within seconds and the update is cut off; "
           "run the update again to finish the controller";
}

// Windows 10 consoles interpret the progress bar's sequences once asked to;
// a console that refuses gets plain lines.
bool outputIsTerminal()
{
    const HANDLE out = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return _isatty (_fileno (stdout)) && GetConsoleMode (out, &mode)
        && SetConsoleMode (out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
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

// Blocking reads of the console or pipe, one byte at a time. Ctrl-C pressed
// during a console read ends that read as aborted, with nothing read: the
// input goes on.
void readLines()
{
    const HANDLE in = GetStdHandle (STD_INPUT_HANDLE);
    std::string line;
    for (;;)
    {
        char c = 0;
        DWORD n = 0;
        SetLastError (ERROR_SUCCESS);
        const bool read = ReadFile (in, &c, 1, &n, nullptr);
        if (n == 0 && GetLastError() == ERROR_OPERATION_ABORTED)
            continue;
        if (! read || n == 0)
            return keepLine (std::move (line), true);
        if (c == '\n')
            keepLine (std::exchange (line, {}), false);
        else
            line += c;
    }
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
