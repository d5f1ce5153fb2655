#include "tools/update/Worker.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

// Blocks until the process has exited or the time is up, without reaping
// it: true once it has exited. A descriptor of the process is waited on
// where the kernel has them, else its state is looked at every 10 ms.
bool exitsWithin (pid_t pid, int ms)
{
    const int fd = (int) syscall (SYS_pidfd_open, pid, 0);
    if (fd >= 0)
    {
        pollfd watched { fd, POLLIN, 0 };
        const int ready = poll (&watched, 1, ms);
        close (fd);
        return ready > 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds (ms);
    siginfo_t info {};
    while (waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
    {
        if (Clock::now() >= deadline)
            return false;
        usleep (10000);
    }
    return true;
}

// Its standard input and output are the pipes' other ends, its standard
// error the output's too (Fleet shows it above the progress lines).
void prepareActions (posix_spawn_file_actions_t& actions, int in, int out)
{
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out, STDERR_FILENO);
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
    bool spawn (const std::vector<std::string>& args);
    bool watchOutput();
    void readOutput();
    void endOutput();
    void reap (int how);
    void endGroup();

    LineHandler onLine;
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    std::string pending;
    bool outputEnded = false, exited = false;
    int status = -1;
    bool stopOrdered = false;
    Clock::time_point stopDeadline {};
};

bool Worker::Platform::spawn (const std::vector<std::string>& args)
{
    const std::string self = thisProgramPath();
    std::vector<char*> argv { const_cast<char*> (self.c_str()) };
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    int in[2] = { -1, -1 }, out[2] = { -1, -1 };
    if (pipe2 (in, O_CLOEXEC) != 0 || pipe2 (out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    prepareActions (actions, in[0], out[1]);
    posix_spawnattr_t attr;
    prepareAttributes (attr);
    const bool ok = posix_spawn (&pid, kThisProgram, &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy (&attr);
    posix_spawn_file_actions_destroy (&actions);
    for (int fd : { in[0], out[1] })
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

// Takes the exit status once it has exited (how: 0 waits, WNOHANG does not).
void Worker::Platform::reap (int how)
{
    int raw = 0;
    if (exited || waitpid (pid, &raw, how) != pid)
        return;
    exited = true;
    status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
}

// The worker and whatever it started: its group bears its number.
void Worker::Platform::endGroup()
{
    killpg (pid, SIGKILL);
    reap (0);
}

Worker::Worker (const std::vector<std::string>& args, LineHandler onLine) : m_platform (std::make_unique<Platform>())
{
    m_platform->onLine = std::move (onLine);
    if (! m_platform->spawn (args))
        m_platform->outputEnded = m_platform->exited = true;
}

Worker::~Worker()
{
    auto& p = *m_platform;
    if (! p.exited && p.pid > 0)
    {
        order (workerorder::kStop);
        const int left = (int) std::chrono::duration_cast<std::chrono::milliseconds> (p.stopDeadline - Clock::now()).count();
        if (! exitsWithin (p.pid, std::max (0, left)))
            p.endGroup();
        p.reap (0);
    }
    if (! p.outputEnded && p.fromChild >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (p.fromChild);
    for (int fd : { p.toChild, p.fromChild })
        if (fd >= 0)
            close (fd);
}

bool Worker::started() const { return m_platform->pid > 0; }

// A worker that has gone is not written to: the write fails (SIGPIPE is
// ignored by the command) and that is all. The stop starts the time the
// worker is given to end.
void Worker::order (const std::string& line)
{
    auto& p = *m_platform;
    if (line == workerorder::kStop && ! p.stopOrdered)
        p.stopOrdered = true, p.stopDeadline = Clock::now() + std::chrono::milliseconds (Worker::stopWaitMs());
    const std::string text = line + "\n";
    if (p.toChild >= 0)
        [[maybe_unused]] auto n = write (p.toChild, text.data(), text.size());
}

// A worker that was told to stop and has not ended in its time is hung: its
// process group is ended.
bool Worker::ended()
{
    auto& p = *m_platform;
    p.reap (WNOHANG);
    if (! p.exited && p.stopOrdered && Clock::now() >= p.stopDeadline)
        p.endGroup();
    if (p.exited && ! p.outputEnded)
        p.readOutput(); // what it wrote last, then the end of its output
    return p.exited && p.outputEnded;
}

int Worker::exitStatus() const { return m_platform->status; }
