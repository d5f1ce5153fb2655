#pragma once

#include <functional>

// Ctrl-C as an event of the message thread: the signal handler only writes a
// byte into a pipe, whose read end JUCE's event loop watches; the handler
// given here runs there, once per Ctrl-C, between device reports.
class Interrupts
{
public:
    explicit Interrupts (std::function<void()> onInterrupt);
    ~Interrupts();

    Interrupts (const Interrupts&) = delete;
    Interrupts& operator= (const Interrupts&) = delete;

    // False when the pipe could not be made; Ctrl-C then kills as usual.
    bool install();

private:
    void drain();

    std::function<void()> m_onInterrupt;
    int m_pipe[2] = { -1, -1 };
    bool m_installed = false;
};
