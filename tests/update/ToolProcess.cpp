#include "ToolProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// After fork only async-signal-safe calls: the argument list is built before.
// The signals start as a shell leaves them, whatever the test runner (or the
// umockdev wrapper) ignores: a broken pipe or a hang-up kills unless caught.
[[noreturn]] void execTool (char* const* args)
{
    for (int number : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        signal (number, SIG_DFL);
    execv (args[0], args);
    _exit (127);
}
} // namespace

ToolProcess::ToolProcess (const std::vector<std::string>& argv, Mode mode)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    int errPipe[2];
    if (pipe2 (errPipe, O_CLOEXEC) != 0)
        return;
    if (mode == Mode::Terminal)
    {
        m_pid = forkpty (&m_outFd, nullptr, nullptr, nullptr);
        if (m_pid == 0)
            dup2 (errPipe[1], STDERR_FILENO), execTool (args.data());
    }
    else
    {
        int outPipe[2];
        if (pipe2 (outPipe, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            const int null = open ("/dev/null", O_RDONLY);
            dup2 (null, STDIN_FILENO), dup2 (outPipe[1], STDOUT_FILENO), dup2 (errPipe[1], STDERR_FILENO);
            execTool (args.data());
        }
        close (outPipe[1]);
        m_outFd = outPipe[0];
    }
    close (errPipe[1]);
    m_errFd = errPipe[0];
    m_readers.emplace_back ([this] { readInto (m_outFd, m_out); });
    m_readers.emplace_back ([this] { readInto (m_errFd, m_err); });
}

ToolProcess::~ToolProcess()
{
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
}

bool ToolProcess::waitFor (const std::string& text, const std::string& in, int timeoutMs, size_t n)
{
    auto found = [&] {
        size_t count = 0;
        for (size_t at = in.find (text); at != std::string::npos && count < n; at = in.find (text, at + 1))
            ++count;
        return count >= n;
    };
    std::unique_lock<std::mutex> lock (m_mutex);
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
    [[maybe_unused]] auto n = write (m_outFd, text.data(), text.size());
}

void ToolProcess::interrupt()
{
    signal (SIGINT);
}

void ToolProcess::signal (int number)
{
    kill (m_pid, number);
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
    while (m_status < 0 && m_pid > 0)
    {
        int status = 0;
        if (waitpid (m_pid, &status, WNOHANG) == m_pid)
            m_status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        else if (std::chrono::steady_clock::now() > deadline)
            return -1;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return m_status;
}

std::string ToolProcess::out() const
{
    std::lock_guard<std::mutex> lock (m_mutex);
    return m_out;
}

std::string ToolProcess::err() const
{
    std::lock_guard<std::mutex> lock (m_mutex);
    return m_err;
}
