/*
 * Ignores SIGHUP and SIGPIPE for the whole process. SIGTERM becomes one byte on a non-blocking
 * pipe whose read end the message thread watches, so the close callback runs there rather than
 * inside the handler. The handler reaches the pipe through one global write end.
 */
#include "app/linux/WindowSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t gTerminateWriteEnd = -1;

// All a signal handler may do: a byte into the pipe that the message thread
// watches.
void onTerminate (int)
{
    // errno is put back so that the interrupted code never sees an error from this write.
    const int saved = errno;
    const char byte = 'T';
    if (gTerminateWriteEnd >= 0)
        [[maybe_unused]] auto n = ::write (gTerminateWriteEnd, &byte, 1);
    errno = saved;
}
} // namespace

namespace app
{
void ignoreTerminalSignals()
{
    std::signal (SIGHUP, SIG_IGN);
    std::signal (SIGPIPE, SIG_IGN);
}

CloseOnTerminate::CloseOnTerminate (std::function<void()> close) : m_close (std::move (close))
{
    // Without a pipe, SIGTERM keeps its default action.
    if (::pipe2 (m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gTerminateWriteEnd = m_pipe[1];
    juce::LinuxEventLoop::registerFdCallback (m_pipe[0], [this] (int) { drain(); }, POLLIN);
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    // System calls that the signal interrupts carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, nullptr);
}

CloseOnTerminate::~CloseOnTerminate()
{
    if (m_pipe[0] < 0)
        return;
    std::signal (SIGTERM, SIG_DFL);
    gTerminateWriteEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (m_pipe[0]);
    for (int fd : m_pipe)
        ::close (fd);
}

// Several SIGTERMs that came together ask for one close.
void CloseOnTerminate::drain()
{
    char bytes[16];
    bool asked = false;
    while (::read (m_pipe[0], bytes, sizeof bytes) > 0)
        asked = true;
    if (asked && m_close)
        m_close();
}
} // namespace app
