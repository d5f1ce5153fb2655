#include "tools/update/Interrupts.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <mutex>

namespace
{
// How long Windows lets a process live after a console close, log-off or
// shutdown event, handler included.
constexpr DWORD kClosingGraceMs = 5000;
} // namespace

// Windows runs a console control handler on a thread of its own, made for
// each event. The handler hands the event to the message thread; the
// installed instance, if any, is read under a lock, so that no event is
// handed over once the instance (and the message thread's manager, which
// outlives it) is going away.
struct Interrupts::Platform
{
    static BOOL WINAPI onControl (DWORD event);
    static bool handOver (Interrupt what);
    static void deliver (Interrupt what);

    static inline std::mutex lock;
    static inline Interrupts* installed = nullptr; // written on the message thread, under the lock
};

// On the message thread.
void Interrupts::Platform::deliver (Interrupt what)
{
    if (installed != nullptr && installed->m_onInterrupt)
        installed->m_onInterrupt (what);
}

bool Interrupts::Platform::handOver (Interrupt what)
{
    const std::lock_guard<std::mutex> hold (lock);
    return installed != nullptr && juce::MessageManager::callAsync ([what] { deliver (what); });
}

// Ctrl-C and Ctrl-Break act as Ctrl-C does on Linux. A closed console, a
// log-off or a shutdown act as a closed terminal, but Windows ends the
// process as soon as the handler returns, and after a few seconds anyway:
// the handler holds the process for that time, during which the message
// thread deals with the event and the command, when its answer is to stop,
// ends by itself with its own status and output. An update under way cannot
// be finished in that time; it is cut off when Windows ends the process.
BOOL WINAPI Interrupts::Platform::onControl (DWORD event)
{
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (! handOver (closing ? Interrupt::Hangup : Interrupt::Stop))
        return FALSE; // not ours (yet, or any more): Windows' own handling
    if (closing)
        Sleep (kClosingGraceMs);
    return TRUE;
}

Interrupts::Interrupts (std::function<void (Interrupt)> onInterrupt)
    : m_onInterrupt (std::move (onInterrupt)), m_platform (std::make_unique<Platform>())
{
}

Interrupts::~Interrupts()
{
    SetConsoleCtrlHandler (&Platform::onControl, FALSE);
    const std::lock_guard<std::mutex> hold (Platform::lock);
    if (Platform::installed == this)
        Platform::installed = nullptr;
}

// A process started with Ctrl-C disabled (in a process group of its own, as
// cmd's start /b makes it) gets no Ctrl-C events: it stays so, as a Linux
// process started with SIGINT ignored does.
bool Interrupts::install()
{
    {
        const std::lock_guard<std::mutex> hold (Platform::lock);
        Platform::installed = this;
    }
    return SetConsoleCtrlHandler (&Platform::onControl, TRUE);
}

const char* Interrupts::help()
{
    return "Ctrl-C (or Ctrl-Break) before the transfer stops at once. During the\n"
           "transfer the first Ctrl-C only warns, as stopping leaves the controller\n"
           "needing the update again; a second one within 5 seconds stops the\n"
           "transfer. Closing the console window, logging off or shutting down ends\n"
           "the program within seconds, whatever it does: an update under way is cut\n"
           "off and has to be run again, so leave the console open until the update\n"
           "has ended; before the transfer, nothing is done. A reader of the output\n"
           "that goes away does not stop it.\n";
}
