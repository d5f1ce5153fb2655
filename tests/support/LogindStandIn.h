#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// logind's Inhibit method played on a private bus of the test's own (a
// dbus-daemon started for it), since logind itself cannot run here: what a
// program asks for, and whether it has let go of each lock (logind keeps a
// lock while any copy of the descriptor it handed out stays open; so does
// this). A program is pointed at it with DBUS_SYSTEM_BUS_ADDRESS = address(),
// which the constructor also sets for this process and its children.
// Linux only; libsystemd's sd-bus plays the service.
class LogindStandIn
{
public:
    enum class Answer
    {
        Grant,          // every lock asked for
        RefuseShutdown, // access denied to a lock that names "shutdown", as polkit may
        Absent,         // the bus runs, but nobody serves logind's name
    };

    explicit LogindStandIn (Answer answer = Answer::Grant);
    ~LogindStandIn(); // restores DBUS_SYSTEM_BUS_ADDRESS

    LogindStandIn (const LogindStandIn&) = delete;
    LogindStandIn& operator= (const LogindStandIn&) = delete;

    bool running() const { return m_running; }
    const std::string& address() const { return m_address; }

    struct Call
    {
        std::string what, who, why, mode;
        bool granted = false;
        bool released = false; // every copy of its descriptor closed
    };
    std::vector<Call> calls() const;

    // Waits until the granted lock of call `index` is released.
    bool waitReleased (size_t index, int timeoutMs) const;

    struct Service;

private:
    std::string m_address;
    std::string m_previousAddress;
    bool m_hadAddress = false;
    bool m_running = false;
    int m_daemon = -1; // its process
    std::shared_ptr<Service> m_service;
    std::thread m_thread;
};
