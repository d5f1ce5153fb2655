#include "tools/update/Worker.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// umockdev, the faked kernel of the simulator (UMOCKDEV_DIR is set), names
// each udev monitor's socket after the monitor's descriptor number, one name
// for the whole faked machine: workers whose monitors got the same number
// would take each other's device events. There each worker starts with a
// range of numbers of its own, those below it taken by /dev/null, above the
// lowest number this process had free when its first worker started, with
// room for what it opens meanwhile (two pipes a worker). A real kernel needs
// nothing of the kind. (The faked kernel's other quirks, and this one as the
// tests meet it: sim/UmockdevQuirks.h.)
constexpr int kRoomForOurs = 64;
constexpr int kDescriptorsPerWorker = 48;

int firstFreeDescriptor (int slot)
{
    if (std::getenv ("UMOCKDEV_DIR") == nullptr)
        return -1;
    static const int ours = [] {
        const int lowestFree = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (lowestFree >= 0)
            close (lowestFree);
        return std::max (lowestFree, STDERR_FILENO + 1);
    }();
    return ours + kRoomForOurs + kDescriptorsPerWorker * slot;
}

// Its standard input and output are the pipes' other ends, its standard
// error the output's too (Fleet shows it above the progress lines); on the
// faked kernel the numbers below its range are taken (null: /dev/null, inherited,
// so that it fills its own number too).
void prepareActions (posix_spawn_file_actions_t& actions, int in, int out, int slot, int null)
{
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out, STDERR_FILENO);
    if (null < 0)
        return;
    for (int fd = STDERR_FILENO + 1; fd < firstFreeDescriptor (slot); ++fd)
        if (fd != null)
            posix_spawn_file_actions_adddup2 (&actions, null, fd);
}

// Its own process group: the terminal's Ctrl-C and hang-up reach only us.
// Signals start as a shell leaves them.
void prepareAttributes (posix_spawnattr_t& attr)
{
    posix_spawnattr_init (&attr);
    posix_spawnattr_setpgroup (&attr, 0);
    sigset_t none, defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    for (int number : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&defaults, number);
    posix_spawnattr_setsigmask (&attr, &none);
    posix_spawnattr_setsigdefault (&attr, &defaults);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The worker is this very program: the kernel's link to the running image.
// JUCE's idea of the executable joins the current folder with argv[0], which
// for a command typed by name through PATH names no file; a path read from
// the link would name a file that a package upgrade may have replaced since.
// The worker's argv[0] is the path the link reads, for listings of processes.
constexpr const char* kThisProgram = "/proc/self/exe";

std::string thisProgramPath()
{
    char path[4096];
    const ssize_t n = readlink (kThisProgram, path, sizeof path - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string (kThisProgram);
}
} // namespace

struct Worker::Platform
{
    bool spawn (const std::vector<std::string>& args, int slot);
    bool watchOutput();
    void readOutput();
    void endOutput();

    LineHandler onLine;
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    std::string pending;
    bool outputEnded = false, exited = false;
    int status = -1;
};

bool Worker::Platform::spawn (const std::vector<std::string>& args, int slot)
{
    const std::string self = thisProgramPath();
    std::vector<char*> argv { const_cast<char*> (self.c_str()) };
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    int in[2] = { -1, -1 }, out[2] = { -1, -1 };
    if (pipe2 (in, O_CLOEXEC) != 0 || pipe2 (out, O_CLOEXEC) != 0)
        return false;
    const int null = firstFreeDescriptor (slot) > 0 ? open ("/dev/null", O_RDONLY) : -1;
    posix_spawn_file_actions_t actions;
    prepareActions (actions, in[0], out[1], slot, null);
    posix_spawnattr_t attr;
    prepareAttributes (attr);
    const bool ok = posix_spawn (&pid, kThisProgram, &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy (&attr);
    posix_spawn_file_actions_destroy (&actions);
    for (int fd : { in[0], out[1], null })
        if (fd >= 0)
            close (fd);
    toChild = in[1];
    fromChild = out[0];
    return ok ? watchOutput() : (pid = -1, false);
}

bool Worker::Platform::watchOutput()
{
    fcntl (fromChild, F_SETFL, O_NONBLOCK);
    juce::LinuxEventLoop::registerFdCallback (fromChild, [this] (int) { readOutput(); });
    return true;
}

// Level-triggered: everything there is now is read, and at the end the
// descriptor is given up, lest the loop call back for ever.
void Worker::Platform::readOutput()
{
    char chunk[4096];
    ssize_t n;
    while ((n = read (fromChild, chunk, sizeof chunk)) > 0)
        pending.append (chunk, (size_t) n);
    for (size_t end; (end = pending.find ('\n')) != std::string::npos;)
    {
        const std::string line = pending.substr (0, end);
        pending.erase (0, end + 1);
        onLine (line);
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        endOutput();
}

void Worker::Platform::endOutput()
{
    if (outputEnded)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (fromChild);
    outputEnded = true;
    if (! pending.empty())
        onLine (std::exchange (pending, {}));
}

Worker::Worker (const std::vector<std::string>& args, int slot, LineHandler onLine)
    : m_platform (std::make_unique<Platform>())
{
    m_platform->onLine = std::move (onLine);
    if (! m_platform->spawn (args, slot))
        m_platform->outputEnded = m_platform->exited = true;
}

Worker::~Worker()
{
    auto& p = *m_platform;
    if (! p.exited && p.pid > 0)
    {
        order ("stop");
        waitpid (p.pid, nullptr, 0);
    }
    if (! p.outputEnded && p.fromChild >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (p.fromChild);
    for (int fd : { p.toChild, p.fromChild })
        if (fd >= 0)
            close (fd);
}

bool Worker::started() const { return m_platform->pid > 0; }

// A worker that has gone is not written to: the write fails (SIGPIPE is
// ignored by the command) and that is all.
void Worker::order (const std::string& line)
{
    const std::string text = line + "\n";
    if (m_platform->toChild >= 0)
        [[maybe_unused]] auto n = write (m_platform->toChild, text.data(), text.size());
}

bool Worker::ended()
{
    auto& p = *m_platform;
    int status = 0;
    if (! p.exited && waitpid (p.pid, &status, WNOHANG) == p.pid)
    {
        p.exited = true;
        p.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    if (p.exited && ! p.outputEnded)
        p.readOutput(); // what it wrote last, then the end of its output
    return p.exited && p.outputEnded;
}

int Worker::exitStatus() const { return m_platform->status; }
