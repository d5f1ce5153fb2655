#pragma once

#include <functional>

namespace app
{
// Before JUCE starts. The window needs neither the terminal it may have been
// started from nor a reader of its standard error: the terminal's hang-up
// (SIGHUP) and a write to a closed pipe (SIGPIPE, e.g. a launcher's log
// that went away) must not end it, in the middle of a transfer or not.
void ignoreTerminalSignals();

// SIGTERM (a logout, a session's scope stopped, kill) handled on the message
// thread as the window's close button: the update thread is stopped as by
// the button, and nothing more is sent. Until then it ended the process at
// once. In place while the object lives.
class CloseOnTerminate
{
public:
    explicit CloseOnTerminate (std::function<void()> close);
    ~CloseOnTerminate();

    CloseOnTerminate (const CloseOnTerminate&) = delete;
    CloseOnTerminate& operator= (const CloseOnTerminate&) = delete;

private:
    void drain();

    std::function<void()> m_close;
    int m_pipe[2] = { -1, -1 };
};
} // namespace app
