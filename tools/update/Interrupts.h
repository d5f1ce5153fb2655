#pragma once

#include <functional>
#include <memory>

// What stopped or cut off the command, whatever the platform calls it.
enum class Interrupt
{
    Stop,      // Ctrl-C (SIGINT; on Windows Ctrl-C or Ctrl-Break)
    Terminate, // SIGTERM: asked to end, as by Ctrl-C, by another program
    Hangup,    // the terminal went away (SIGHUP; on Windows the console was
               // closed. A log-off or shutdown is no Hangup on Windows: the
               // console handler of a program that loads user32, as this
               // one, is not told of them; only JUCE's hidden top-level
               // message window is asked, and answers yes)
};

// Ctrl-C and its kin as events of the message thread: the platform's handler
// only passes them on (linux/: a signal handler writing into a pipe that
// JUCE's event loop watches; windows/: a console control handler); the
// function given here runs on the message thread, once per event, between
// device reports.
class Interrupts
{
public:
    explicit Interrupts (std::function<void (Interrupt)> onInterrupt);
    ~Interrupts();

    Interrupts (const Interrupts&) = delete;
    Interrupts& operator= (const Interrupts&) = delete;

    // False when the events cannot be caught; they then end the program as usual.
    bool install();

    // What stops the command and what a closed terminal does to it, for --help.
    static const char* help();

private:
    struct Platform;

    std::function<void (Interrupt)> m_onInterrupt;
    std::unique_ptr<Platform> m_platform;
};
