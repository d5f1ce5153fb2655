/*
 * Runs a command-line tool as a child process for tests and collects what it writes. The
 * constructor forks and execs the tool with its input and output on a pseudo-terminal, or on
 * /dev/null and a pipe, and its error always on a pipe of its own. Two reader threads append each
 * stream into m_out and m_err under m_mutex and wake m_changed. The waitFor methods block on that
 * condition until text appears, type feeds the terminal, and wait reaps the child and then waits
 * for both readers to reach the end. The destructor kills a child not yet reaped and joins the
 * readers before closing descriptors.
 */
#include "ToolProcess.h"

#include "sim/UmockdevQuirks.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace
{
using namespace sim::umockdev;

// The signals start as a shell leaves them, whatever the test runner (or the
// umockdev wrapper) ignores: a broken pipe or a hang-up kills unless caught.
[[noreturn]] void execTool (char* const* args)
{
    for (int number : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        signal (number, SIG_DFL);
    // If execv returns, it failed; 127 is the shell's code for a command that could not be run,
    // and _exit skips the atexit handlers and stdio buffers copied by fork.
    execv (args[0], args);
    _exit (127);
}

// The child's standard streams: input, output and error. A terminal is made
// the child's controlling terminal, as forkpty does. The kernel is called
// directly, and the command gets a range of descriptor numbers of its own,
// both for the faked kernel (sim/UmockdevQuirks.h).
[[noreturn]] void startChild (const int streams[3], bool terminal, int firstFree, int null, char* const* args)
{
    // setsid comes first, because only a session leader without a controlling terminal can take
    // one.
    if (terminal)
        setsid(), rawSetControllingTerminal (streams[0]);
    // dup2 copies carry no close-on-exec flag, so descriptors 0 to 2 survive execv while the
    // originals, opened with O_CLOEXEC, close.
    for (int i = 0; i < 3; ++i)
        rawDup2 (streams[i], i);
    takeDescriptorsBelow (firstFree, null);
    execTool (args);
}
} // namespace

ToolProcess::ToolProcess (const std::vector<std::string>& argv, Mode mode, int columns)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    // execv takes pointers into argv's own strings, ended by a null pointer.
    args.push_back (nullptr);
    const int firstFree = firstDescriptorOfTheNextCommand();
    const int null = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    int outPipe[2] = { -1, -1 }, errPipe[2], terminal = -1;
    if (null < 0 || pipe2 (errPipe, O_CLOEXEC) != 0)
        return;
    // 24 rows and the requested columns; with columns 0 or less openpty gets no size and keeps its
    // default.
    const winsize size { 24, (unsigned short) columns, 0, 0 };
    if (mode == Mode::Terminal ? openpty (&m_outFd, &terminal, nullptr, nullptr, columns > 0 ? &size : nullptr) != 0
                               : pipe2 (outPipe, O_CLOEXEC) != 0)
        return;
    // openpty has no close-on-exec option, so both ends get FD_CLOEXEC here and only the dup2
    // copies reach the tool.
    if (mode == Mode::Terminal)
        fcntl (m_outFd, F_SETFD, FD_CLOEXEC), fcntl (terminal, F_SETFD, FD_CLOEXEC);
    else
        m_outFd = outPipe[0];
    // With a terminal, the tool reads and writes the slave side; without one it reads /dev/null
    // and writes the pipe. Error has its own pipe either way, so m_err never mixes with m_out.
    const int streams[3] = { terminal >= 0 ? terminal : null, terminal >= 0 ? terminal : outPipe[1], errPipe[1] };
    m_pid = fork();
    if (m_pid == 0)
        startChild (streams, terminal >= 0, firstFree, null, args.data());
    // The parent drops its copies of the child's ends; otherwise a reader would never see end of
    // file after the child exits.
    for (int fd : { null, terminal, outPipe[1], errPipe[1] })
        if (fd >= 0)
            close (fd);
    m_errFd = errPipe[0];
    // The threads capture this, so the destructor must join them before the members go away.
    m_readers.emplace_back ([this] { readInto (m_outFd, m_out); });
    m_readers.emplace_back ([this] { readInto (m_errFd, m_err); });
}

ToolProcess::~ToolProcess()
{
    // m_status < 0 means the child has not been reaped yet, so it gets SIGKILL and up to 5 seconds
    // to be reaped.
    if (m_pid > 0 && m_status < 0)
    {
        kill (m_pid, SIGKILL);
        wait (5000);
    }
    for (auto& t : m_readers)
        t.join();
    for (int fd : { m_outFd, m_errFd })
        if (fd >= 0)
            close (fd);
}

// A terminal's reader gets EIO once the child has gone: that ends it too.
void ToolProcess::readInto (int fd, std::string& into)
{
    char chunk[4096];
    ssize_t n;
    while ((n = read (fd, chunk, sizeof chunk)) > 0)
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        into.append (chunk, (size_t) n);
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock (m_mutex);
    ++m_streamsEnded;
    m_changed.notify_all();
}

bool ToolProcess::waitFor (const std::string& text, const std::string& in, int timeoutMs, size_t n)
{
    auto found = [&] {
        size_t count = 0;
        // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa";
        // counting stops once n is reached.
        for (size_t at = in.find (text); at != std::string::npos && count < n; at = in.find (text, at + 1))
            ++count;
        return count >= n;
    };
    std::unique_lock<std::mutex> lock (m_mutex);
    // The predicate runs under m_mutex against the live string, so each reader's notify re-checks
    // it; the result is false if the text has not appeared n times by the timeout.
    return m_changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), found);
}

bool ToolProcess::waitForOutputCount (const std::string& text, size_t n, int timeoutMs)
{
    return waitFor (text, m_out, timeoutMs, n);
}

bool ToolProcess::waitForOutput (const std::string& text, int timeoutMs) { return waitFor (text, m_out, timeoutMs); }
bool ToolProcess::waitForError (const std::string& text, int timeoutMs) { return waitFor (text, m_err, timeoutMs); }

void ToolProcess::type (const std::string& text)
{
    // In terminal mode m_outFd is the master side, so these bytes reach the tool as typed input.
    [[maybe_unused]] auto n = write (m_outFd, text.data(), text.size());
}

void ToolProcess::interrupt()
{
    signal (SIGINT);
}

void ToolProcess::signal (int number)
{
    // A positive pid signals the tool alone, not any children it started.
    kill (m_pid, number);
}

int ToolProcess::child (const std::vector<std::string>& args) const
{
    // Lists the direct children of the tool's main thread, one pid per number.
    std::ifstream children ("/proc/" + std::to_string (m_pid) + "/task/" + std::to_string (m_pid) + "/children");
    for (int pid; children >> pid;)
    {
        std::ifstream cmdline ("/proc/" + std::to_string (pid) + "/cmdline");
        std::vector<std::string> argv;
        for (std::string arg; std::getline (cmdline, arg, '\0');)
            argv.push_back (arg);
        // argv[0] is skipped and args must equal the arguments after it, so extra trailing ones
        // still match: args {"a", "b"} matches a child run as tool a b c.
        if (argv.size() > args.size() && std::equal (args.begin(), args.end(), argv.begin() + 1))
            return pid;
    }
    return -1;
}

void ToolProcess::pause()
{
    kill (m_pid, SIGSTOP);
}

void ToolProcess::resume()
{
    kill (m_pid, SIGCONT);
}

int ToolProcess::wait (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // Polls without blocking every 10 ms; on timeout it returns -1 and leaves the child running,
    // so a later call can still reap it.
    while (m_status < 0 && m_pid > 0)
    {
        int status = 0;
        // The status is recorded once, as the exit code or 128 plus the signal, so SIGKILL gives
        // 137.
        if (waitpid (m_pid, &status, WNOHANG) == m_pid)
            m_status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        else if (std::chrono::steady_clock::now() > deadline)
            return -1;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // The child has ended, but what it wrote last may still be in the pipes:
    // its output is whole once both readers have met the end.
    std::unique_lock<std::mutex> lock (m_mutex);
    // Uses the same deadline, so timeoutMs bounds reaping and draining together.
    if (! m_changed.wait_until (lock, deadline, [this] { return m_streamsEnded == (int) m_readers.size(); }))
        return -1;
    return m_status;
}

std::string ToolProcess::out() const
{
    std::lock_guard<std::mutex> lock (m_mutex);
    // A copy taken under the lock, since the readers may still be appending.
    return m_out;
}

std::string ToolProcess::err() const
{
    std::lock_guard<std::mutex> lock (m_mutex);
    return m_err;
}
