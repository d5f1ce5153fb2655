#include "Interrupts.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t gWriteEnd = -1;

void onSignal (int)
{
    const int saved = errno;
    const char byte = 1;
    if (gWriteEnd >= 0)
        [[maybe_unused]] auto n = write (gWriteEnd, &byte, 1);
    errno = saved;
}
} // namespace

Interrupts::Interrupts (std::function<void()> onInterrupt) : m_onInterrupt (std::move (onInterrupt)) {}

Interrupts::~Interrupts()
{
    if (m_installed)
    {
        std::signal (SIGINT, SIG_DFL);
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
    gWriteEnd = m_pipe[1];
    juce::LinuxEventLoop::registerFdCallback (m_pipe[0], [this] (int) { drain(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = sigaction (SIGINT, &action, nullptr) == 0;
    return m_installed;
}

// One call of the handler per byte: two quick Ctrl-C stay two.
void Interrupts::drain()
{
    char bytes[16];
    ssize_t n;
    while ((n = read (m_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (m_onInterrupt)
                m_onInterrupt();
}
