#include "tools/update/Interrupts.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <mutex>

namespace
{
// How long Windows lets a process live after the console's close event,
// handler included.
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

// Ctrl-C and Ctrl-Break act as Ctrl-C does on Linux. A closed console acts
// as a closed terminal, but Windows ends the process as soon as the handler
// returns, and after a few seconds anyway: the handler holds the process for
// that time, during which the message thread deals with the event and the
// command, when its answer is to stop, ends by itself with its own status
// and output. A single update under way cannot be finished in that time; it
// is cut off when Windows ends the process (the workers of --all and --watch
// have consoles of their own and carry on). Log-off and shutdown events
// never reach this handler: Windows sends them only to console programs that
// load neither user32 nor gdi32, and JUCE loads both. Windows asks JUCE's
// hidden message window instead (a top-level window, so it gets
// WM_QUERYENDSESSION), whose default answer lets the session end; the
// program is then ended with it, without a word.
BOOL WINAPI Interrupts::Platform::onControl (DWORD event)
{
    const bool closing = event == CTRL_CLOSE_EVENT;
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
           "transfer. Closing the console window ends the program within seconds,\n"
           "whatever it does: a single update under way is cut off and has to be run\n"
           "again (with --all or --watch the controllers under way are finished out\n"
           "of sight); before the transfer, nothing is done. Logging off or shutting\n"
           "down ends the program without warning. So leave the console open and\n"
           "the session running until the update has ended. From the update start\n"
           "to its verification the machine does not fall asleep by itself; do not\n"
           "put it to sleep. A reader of the output that goes away does not stop it.\n";
}
