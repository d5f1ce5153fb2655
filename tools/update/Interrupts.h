#pragma once

#include <functional>
#include <vector>

// Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) as events of the
// message thread: the signal handler only writes the signal's number into a
// pipe, whose read end JUCE's event loop watches; the handler given here runs
// there, once per signal, between device reports.
class Interrupts
{
public:
    explicit Interrupts (std::function<void (int signal)> onInterrupt);
    ~Interrupts();

    Interrupts (const Interrupts&) = delete;
    Interrupts& operator= (const Interrupts&) = delete;

    // False when the pipe could not be made; the signals then kill as usual.
    bool install();

private:
    void drain();

    std::function<void (int)> m_onInterrupt;
    std::vector<int> m_caught; // the signals whose handler is ours
    int m_pipe[2] = { -1, -1 };
    bool m_installed = false;
};
