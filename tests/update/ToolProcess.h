#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The command run as a child process, as a script or a person runs it: with
// pipes for its output (stdin empty), or with a pseudo-terminal as its
// terminal. It inherits this process's environment, so under umockdev-wrapper
// it sees the virtual bus.
class ToolProcess
{
public:
    enum class Mode { Pipes, Terminal };

    // columns: the terminal's width (0: none set, as a pseudo-terminal starts).
    ToolProcess (const std::vector<std::string>& argv, Mode mode = Mode::Pipes, int columns = 0);
    ~ToolProcess(); // kills the child if it still runs

    // Waits until the output so far (standard output, or the terminal's)
    // contains text.
    bool waitForOutput (const std::string& text, int timeoutMs);
    bool waitForError (const std::string& text, int timeoutMs);
    // Waits until the output holds text at least n times.
    bool waitForOutputCount (const std::string& text, size_t n, int timeoutMs);
    void type (const std::string& text); // into the terminal
    void interrupt();                    // Ctrl-C (SIGINT)
    void signal (int number);
    void pause();                        // SIGSTOP: it runs nothing until resume
    void resume();                       // SIGCONT
    // The process this one started with these arguments among its own
    // (matched in order, from the first), or -1.
    int child (const std::vector<std::string>& args) const;
    // The exit status, once the child has ended and all it wrote has been
    // read; -1 when that did not happen in time.
    int wait (int timeoutMs);

    std::string out() const;
    std::string err() const;
    int pid() const { return m_pid; }

private:
    void readInto (int fd, std::string& into);
    bool waitFor (const std::string& text, const std::string& in, int timeoutMs, size_t n = 1);

    int m_pid = -1;
    int m_outFd = -1, m_errFd = -1; // in terminal mode the terminal is m_outFd
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out, m_err;
    std::vector<std::thread> m_readers;
    int m_streamsEnded = 0; // readers that met the end of their stream
    int m_status = -1;
};
