#include "tools/update/Terminal.h"

#include "app/linux/StandardStreams.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace terminal
{
void guardStandardStreams()
{
    app::ensureStandardStreams();
}

void outliveOutputReader()
{
    std::signal (SIGPIPE, SIG_IGN);
}

bool inputIsTerminal()
{
    return isatty (STDIN_FILENO);
}

// A process outlives its terminal: the update is finished and verified.
const char* goneTerminalWarning()
{
    return "the terminal has gone: the update goes on to its end";
}

bool outputIsTerminal()
{
    return isatty (STDOUT_FILENO);
}

int outputColumns()
{
    winsize size {};
    return ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
} // namespace terminal

// Read a byte at a time when JUCE's event loop sees the descriptor readable:
// what follows the line stays in the terminal for the next question.
TypedLine::TypedLine()
{
    juce::LinuxEventLoop::registerFdCallback (STDIN_FILENO, [this] (int fd) {
        char c = 0;
        const ssize_t n = read (fd, &c, 1);
        if (n <= 0 || c == '\n')
            m_arrived = true;
        else
            m_text += c;
    });
}

TypedLine::~TypedLine()
{
    juce::LinuxEventLoop::unregisterFdCallback (STDIN_FILENO);
}

bool TypedLine::arrived()
{
    return m_arrived;
}
