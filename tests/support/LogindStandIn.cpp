#include "support/LogindStandIn.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <algorithm>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct LogindStandIn::Service
{
    Answer answer = Answer::Grant;
    sd_bus* bus = nullptr;
    int wake[2] = { -1, -1 }; // written to end the loop
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Call> calls;
    std::vector<std::pair<size_t, int>> held; // call index, our end of its lock

    int inhibit (sd_bus_message* m);
    void serve();
    void noteReleases (const std::vector<pollfd>& polled);
};

namespace
{
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

// Pipes made with the raw system call. umockdev's preload library hands
// open() and close() to the C library directly, so ThreadSanitizer never sees
// these pipes closed; made through its pipe2 interceptor, they would make the
// next owner of their numbers (a simulator thread reopening its device) look
// like a race with the thread that made them.
bool makePipe (int ends[2], int flags)
{
    return syscall (SYS_pipe2, ends, flags) == 0;
}

int onMessage (sd_bus_message* m, void* userdata, sd_bus_error*)
{
    if (! sd_bus_message_is_method_call (m, kInterface, "Inhibit"))
        return 0;
    return static_cast<LogindStandIn::Service*> (userdata)->inhibit (m);
}

// The daemon prints its address on the pipe once it listens.
std::string readAddress (int fd)
{
    std::string address;
    char c = 0;
    while (read (fd, &c, 1) == 1 && c != '\n')
        address += c;
    return address;
}

int startDaemon (std::string& address)
{
    int out[2];
    if (! makePipe (out, 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 3);
    // Not the test's own output: a test process that ends without its
    // destructors (a sanitizer's report) must not leave the daemon holding
    // the pipe that ctest reads to its end.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                           "--address=unix:tmpdir=/tmp", nullptr };
    pid_t pid = -1;
    if (posix_spawnp (&pid, "dbus-daemon", &actions, nullptr, const_cast<char**> (argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);
    if (pid > 0)
        address = readAddress (out[0]);
    close (out[0]);
    return pid;
}
} // namespace

// A lock: a pipe whose writing end goes to the caller; ours reads the hang-up
// once every copy of the other is closed.
int LogindStandIn::Service::inhibit (sd_bus_message* m)
{
    const char *what = "", *who = "", *why = "", *mode = "";
    if (sd_bus_message_read (m, "ssss", &what, &who, &why, &mode) < 0)
        return sd_bus_reply_method_errorf (m, SD_BUS_ERROR_INVALID_ARGS, "four strings expected");
    Call call { what, who, why, mode, false, false };
    const bool refused = answer == Answer::RefuseShutdown && std::strstr (what, "shutdown") != nullptr;
    int ends[2] = { -1, -1 };
    call.granted = ! refused && makePipe (ends, O_CLOEXEC);
    {
        const std::lock_guard<std::mutex> hold (lock);
        calls.push_back (call);
        if (call.granted)
            held.emplace_back (calls.size() - 1, ends[0]);
    }
    changed.notify_all();
    if (! call.granted)
        return sd_bus_reply_method_errorf (m, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
    const int r = sd_bus_reply_method_return (m, "h", ends[1]);
    close (ends[1]);
    return r;
}

void LogindStandIn::Service::noteReleases (const std::vector<pollfd>& polled)
{
    const std::lock_guard<std::mutex> hold (lock);
    for (auto it = held.begin(); it != held.end();)
    {
        const auto found = std::find_if (polled.begin(), polled.end(), [&] (const pollfd& p) { return p.fd == it->second; });
        if (found != polled.end() && (found->revents & (POLLHUP | POLLERR)) != 0)
        {
            calls[it->first].released = true;
            close (it->second);
            it = held.erase (it);
        }
        else
            ++it;
    }
    changed.notify_all();
}

// The bus, the wake pipe and every lock still held, in one poll.
void LogindStandIn::Service::serve()
{
    for (;;)
    {
        while (sd_bus_process (bus, nullptr) > 0) {}
        std::vector<pollfd> polled { { sd_bus_get_fd (bus), (short) sd_bus_get_events (bus), 0 }, { wake[0], POLLIN, 0 } };
        {
            const std::lock_guard<std::mutex> hold (lock);
            for (const auto& h : held)
                polled.push_back ({ h.second, 0, 0 });
        }
        if (poll (polled.data(), polled.size(), -1) < 0 && errno != EINTR)
            return;
        if (polled[1].revents != 0)
            return;
        noteReleases (polled);
    }
}

LogindStandIn::LogindStandIn (Answer answer) : m_service (std::make_shared<Service>())
{
    m_service->answer = answer;
    m_daemon = startDaemon (m_address);
    if (m_daemon <= 0 || m_address.empty())
        return;
    if (const char* before = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"))
        m_hadAddress = true, m_previousAddress = before;
    setenv ("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    sd_bus* bus = nullptr;
    if (sd_bus_new (&bus) < 0)
        return;
    m_service->bus = bus;
    if (sd_bus_set_address (bus, m_address.c_str()) < 0 || sd_bus_set_bus_client (bus, 1) < 0 || sd_bus_start (bus) < 0
        || ! makePipe (m_service->wake, O_CLOEXEC))
        return;
    if (answer != Answer::Absent
        && (sd_bus_add_object (bus, nullptr, "/org/freedesktop/login1", onMessage, m_service.get()) < 0
            || sd_bus_request_name (bus, "org.freedesktop.login1", 0) < 0))
        return;
    m_running = true;
    m_thread = std::thread ([service = m_service] { service->serve(); });
}

LogindStandIn::~LogindStandIn()
{
    if (m_thread.joinable())
    {
        [[maybe_unused]] auto n = write (m_service->wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : m_service->wake)
        if (fd >= 0)
            close (fd);
    for (const auto& h : m_service->held)
        close (h.second);
    sd_bus_flush_close_unref (m_service->bus);
    if (m_daemon > 0)
    {
        kill (m_daemon, SIGTERM);
        waitpid (m_daemon, nullptr, 0);
    }
    if (m_hadAddress)
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress.c_str(), 1);
    else
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

std::vector<LogindStandIn::Call> LogindStandIn::calls() const
{
    const std::lock_guard<std::mutex> hold (m_service->lock);
    return m_service->calls;
}

bool LogindStandIn::waitReleased (size_t index, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold (m_service->lock);
    return m_service->changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] {
        return index < m_service->calls.size() && m_service->calls[index].released;
    });
}
