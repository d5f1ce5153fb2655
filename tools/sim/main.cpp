// qdxvemo4-sim: a simulated controller on a virtual USB bus, serving a command.
#include "SimOptions.h"
#include "SimReport.h"
#include "TraceShow.h"
#include "sim/Replay.h"
#include "sim/VirtualBus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
bool readFile (const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

bool prepareSimulator (const SimOptions& o, sim::Simulator& s, std::string& error)
{
    if (! o.fromFile.empty())
    {
        std::vector<std::uint8_t> image;
        if (! readFile (o.fromFile, image))
            return error = "cannot read " + o.fromFile, false;
        s.loadFlash (image);
    }
    if (o.hasDate || ! o.version.empty())
        s.setDateAndVersion (o.hasDate ? o.date : s.flashDate(), o.version.empty() ? s.flashVersion() : o.version);
    s.setBusyPolls (o.busy);
    for (const auto& f : o.faults)
        s.faults().add (f);
    return true;
}

// The signals the command starts with: none blocked, and those below at
// their defaults.
void setCommandSignals (posix_spawnattr_t& attr)
{
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attr, &none);
    // The command starts as a shell would start it: this process ignores
    // SIGPIPE (the faked kernel's libraries set it so), which the command
    // would inherit, hiding a program that a broken pipe kills on a real
    // machine.
    sigset_t defaults;
    sigemptyset (&defaults);
    for (int number : { SIGPIPE, SIGINT, SIGTERM, SIGHUP })
        sigaddset (&defaults, number);
    posix_spawnattr_setsigdefault (&attr, &defaults);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

pid_t startCommand (const std::vector<std::string>& command)
{
    std::vector<char*> args;
    for (const auto& a : command)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    setCommandSignals (attr);
    pid_t pid = -1;
    const int rc = posix_spawnp (&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy (&attr);
    return rc == 0 ? pid : -1;
}

int exitStatusOf (int status)
{
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

// Where the controller is plugged in: "1-2", or where a replay's was.
sim::UsbPlace gPlace;

void plugIn (sim::VirtualBus& bus, sim::Simulator& s, int& id)
{
    if (id == 0)
        id = bus.plugController (s, gPlace);
    else
        bus.plugAgain (id);
}

// "3-1.4": bus 3, ports 1.4; as recorded, vendor and product and version.
sim::UsbPlace placeOf (const sim::Replay::Place& p)
{
    sim::UsbPlace place;
    const auto dash = p.location.find ('-');
    if (dash != std::string::npos && dash > 0 && dash + 1 < p.location.size())
    {
        place.busnum = std::atoi (p.location.substr (0, dash).c_str());
        place.devpath = p.location.substr (dash + 1);
    }
    place.vendorId = p.vendorId != 0 ? p.vendorId : place.vendorId;
    place.productId = p.productId != 0 ? p.productId : place.productId;
    place.bcdDevice = p.bcdDevice;
    return place;
}

// The recorded controller, for the simulator to follow; false with the
// reason when the trace cannot be replayed.
bool prepareReplay (const SimOptions& o, sim::Replay& replay, sim::Simulator& s, std::string& error)
{
    trace::Trace recording;
    trace::Problem problem;
    if (! trace::readFile (o.replayFile, recording, problem))
        return error = o.replayFile + ": " + problem.text(), false;
    if (! replay.load (recording, o.replayFast ? sim::ReplayTiming::Fast : sim::ReplayTiming::Recorded, error))
        return error = o.replayFile + ": " + error, false;
    s.followReplay (&replay);
    gPlace = placeOf (replay.place());
    return true;
}

// The bus as the options ask, the controller on it unless it starts unplugged.
void prepareBus (const SimOptions& o, sim::VirtualBus& bus, sim::Simulator& s, int& id)
{
    bus.setRestartDelay (o.restartDelayMs);
    bus.setFramePacing (o.frameUs);
    bus.answerIoctls (true); // as a hidraw node does: Wine's HID bus takes only a node that answers them
    bus.openToEveryone (o.userAccess);
    if (! o.unplugged)
        plugIn (bus, s, id);
}

// Serves signals until the command exits: SIGUSR1 plugs in, SIGUSR2 unplugs.
int superviseCommand (pid_t child, const sigset_t& signals, sim::VirtualBus& bus, sim::Simulator& s, int& id,
                      int plugAfterMs)
{
    for (;;)
    {
        timespec wait { plugAfterMs / 1000, long (plugAfterMs % 1000) * 1000000 };
        const int sig = plugAfterMs >= 0 ? sigtimedwait (&signals, nullptr, &wait) : sigwaitinfo (&signals, nullptr);
        if (sig < 0 && plugAfterMs >= 0)
            plugIn (bus, s, id), plugAfterMs = -1;
        else if (sig == SIGUSR1)
            plugIn (bus, s, id);
        else if (sig == SIGUSR2 && id != 0)
            bus.unplug (id);
        int status = 0;
        if (waitpid (child, &status, WNOHANG) == child)
            return exitStatusOf (status);
    }
}

int run (const SimOptions& o, const sigset_t& signals)
{
    sim::Simulator s;
    sim::Replay replay;
    std::string error;
    std::vector<std::uint8_t> expected;
    if (! prepareSimulator (o, s, error) || (! o.expectFile.empty() && ! readFile (o.expectFile, expected)))
        return std::fprintf (stderr, "qdxvemo4-sim: %s\n", error.empty() ? "cannot read the --expect file" : error.c_str()), 2;
    if (! o.replayFile.empty() && ! prepareReplay (o, replay, s, error))
        return std::fprintf (stderr, "qdxvemo4-sim: %s\n", error.c_str()), 2;
    const std::uint32_t dateBefore = s.flashDate();
    sim::VirtualBus bus;
    int id = 0;
    prepareBus (o, bus, s, id);
    setenv ("QDXSIM_PID", std::to_string (getpid()).c_str(), 1);
    const pid_t child = startCommand (o.command);
    if (child < 0)
        return std::fprintf (stderr, "qdxvemo4-sim: cannot start %s\n", o.command[0].c_str()), 2;
    int rc = superviseCommand (child, signals, bus, s, id, o.unplugged ? o.plugAfterMs : -1);
    std::fflush (stdout);
    if (id != 0)
        bus.unplug (id); // the service stops: the simulator is ours alone again
    printSummary (stdout, s);
    if (! expected.empty() && ! compareWithExpected (stdout, s.flash(), dateBefore, expected))
        rc = 1;
    if (! o.replayFile.empty())
    {
        std::printf ("qdxvemo4-sim: replay: %s\n", replay.summary().c_str());
        if (replay.verdict() == sim::Replay::Verdict::Diverged && rc == 0)
            rc = 1;
    }
    return rc;
}
} // namespace

int main (int argc, char** argv)
{
    SimOptions options;
    std::string error;
    if (! parseSimOptions (argc, argv, options, error))
        return std::fprintf (stderr, "qdxvemo4-sim: %s\n\n%s", error.c_str(), kSimUsage), 2;
    if (options.help)
        return std::fputs (kSimUsage, stdout), 0;
    if (options.showVersion)
        return std::printf ("qdxvemo4-sim %s\n", QDX_VERSION), 0;
    if (! options.traceAction.empty())
        return runTraceCommand (options.traceAction, options.traceFile);
    // The bus's node and uevents reach only processes with the preload
    // library: start again with it, so that the command inherits it.
    sim::VirtualBus::restartWithPreload (argv, "qdxvemo4-sim");
    // Blocked before any thread starts, so that only sigwait sees them.
    sigset_t signals;
    sigemptyset (&signals);
    for (int sig : { SIGCHLD, SIGUSR1, SIGUSR2 })
        sigaddset (&signals, sig);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    return run (options, signals);
}
