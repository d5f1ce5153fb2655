/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls made from JUCE's Linux event loop. The signal
 * handler only writes the signal number as one byte into a non-blocking pipe. The loop's callback
 * for the pipe's read end drains it and calls the given function once per byte. The destructor
 * gives the signals it caught back their default action and closes the pipe.
 */
#include "Interrupts.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t gWriteEnd = -1;
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

void onSignal (int signal)
{
    // Saved and restored because write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = (char) signal;
    // gWriteEnd is -1 before install() and after destruction, so a signal then writes nothing.
    if (gWriteEnd >= 0)
        [[maybe_unused]] auto n = write (gWriteEnd, &byte, 1);
    errno = saved;
}
} // namespace

Interrupts::Interrupts (std::function<void (int)> onInterrupt) : m_onInterrupt (std::move (onInterrupt)) {}

Interrupts::~Interrupts()
{
    if (m_installed)
    {
        for (int signal : m_caught)
            std::signal (signal, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (m_pipe[0]);
    }
    gWriteEnd = -1;
    for (int fd : m_pipe)
        if (fd >= 0)
            close (fd);
}

bool Interrupts::install()
{
    if (pipe2 (m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Set before the handlers go in, so the very first signal finds its pipe.
    gWriteEnd = m_pipe[1];
    juce::LinuxEventLoop::registerFdCallback (m_pipe[0], [this] (int) { drain(); });
    m_installed = true;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART lets a system call cut short by the signal resume rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    bool caught = true;
    for (int signal : kSignals)
    {
        struct sigaction before {};
        // Ignored by whoever started us (nohup, a shell's background job): it stays so.
        if (sigaction (signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        // One failed sigaction makes the result false, but the remaining signals are still tried.
        caught = sigaction (signal, &action, nullptr) == 0 && caught;
        m_caught.push_back (signal);
    }
    return caught;
}

// One call of the handler per byte: two quick Ctrl-C stay two.
void Interrupts::drain()
{
    char bytes[16];
    ssize_t n;
    // The pipe is non-blocking, so the loop ends once it is empty rather than waiting.
    while ((n = read (m_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (m_onInterrupt)
                m_onInterrupt ((unsigned char) bytes[i]);
}
