/*
 * Catches SIGINT, SIGTERM and SIGHUP on Linux through a pipe: the handler only writes the signal's
 * number as one byte, and JUCE's event loop, watching the read end, drains it on the message
 * thread and hands each byte to the callback as an Interrupt. install must be called for any
 * signal to reach the callback; the destructor restores default handling for the signals taken and
 * closes the pipe.
 */
#include "tools/update/Interrupts.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
// The only state the handler touches; -1 makes a signal before install or after the destructor do
// nothing.
volatile sig_atomic_t gWriteEnd = -1;
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

void onSignal (int signal)
{
    // write may change errno, which the interrupted code could be reading.
    const int saved = errno;
    const char byte = (char) signal;
    if (gWriteEnd >= 0)
        [[maybe_unused]] auto n = write (gWriteEnd, &byte, 1);
    errno = saved;
}

Interrupt interruptOf (int signal)
{
    // SIGINT and any other number map to Stop.
    return signal == SIGHUP ? Interrupt::Hangup : signal == SIGTERM ? Interrupt::Terminate : Interrupt::Stop;
}
} // namespace

struct Interrupts::Platform
{
    // One call of the handler per byte: two quick Ctrl-C stay two.
    void drain (const std::function<void (Interrupt)>& onInterrupt)
    {
        char bytes[16];
        ssize_t n;
        while ((n = read (pipe[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (onInterrupt)
                    onInterrupt (interruptOf ((unsigned char) bytes[i]));
    }

    std::vector<int> caught; // the signals whose handler is ours
    int pipe[2] = { -1, -1 };
    bool installed = false;
};

Interrupts::Interrupts (std::function<void (Interrupt)> onInterrupt)
    : m_onInterrupt (std::move (onInterrupt)), m_platform (std::make_unique<Platform>())
{
}

Interrupts::~Interrupts()
{
    if (m_platform->installed)
    {
        for (int signal : m_platform->caught)
            std::signal (signal, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (m_platform->pipe[0]);
    }
    gWriteEnd = -1;
    for (int fd : m_platform->pipe)
        if (fd >= 0)
            close (fd);
}

bool Interrupts::install()
{
    // Non-blocking, so the handler's write never blocks and drain's read loop ends when the pipe
    // is empty instead of waiting.
    if (pipe2 (m_platform->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gWriteEnd = m_platform->pipe[1];
    juce::LinuxEventLoop::registerFdCallback (m_platform->pipe[0], [this] (int) { m_platform->drain (m_onInterrupt); });
    m_platform->installed = true;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool caught = true;
    for (int signal : kSignals)
    {
        struct sigaction before {};
        // Ignored by whoever started us (nohup, a shell's background job): it stays so.
        if (sigaction (signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        // One failed sigaction makes the result false while the rest are still tried; the signal
        // is recorded as caught either way.
        caught = sigaction (signal, &action, nullptr) == 0 && caught;
        m_platform->caught.push_back (signal);
    }
    return caught;
}

const char* Interrupts::help()
{
    return "Ctrl-C before the transfer stops at once. During the transfer the first\n"
           "Ctrl-C only warns, as stopping leaves the controller needing the update\n"
           "again; a second one within 5 seconds stops the transfer. SIGTERM counts\n"
           "as Ctrl-C. When the terminal goes away (SIGHUP: a dropped SSH connection)\n"
           "an update under way is finished and verified; before it, nothing is done.\n"
           "A reader of the output that goes away does not stop it either.\n";
}
