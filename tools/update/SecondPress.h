#pragma once

#include <chrono>
#include <string>

// Stopping a transfer leaves a controller without a whole firmware, so the
// first Ctrl-C (SIGTERM, a closed console) during one only warns, and only a
// second one soon after stops. One controller's session and the fleet of
// many ask the same of it.
class SecondPress
{
public:
    static constexpr int kSeconds = 5;

    // True when this press comes within kSeconds of the one that armed it;
    // otherwise this press arms it.
    bool confirms()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_armed && now - m_armedAt <= std::chrono::seconds (kSeconds))
            return true;
        m_armed = true;
        m_armedAt = now;
        return false;
    }

    void disarm() { m_armed = false; }

    // The warning's last words: how to stop anyway.
    static std::string howToStop (bool terminate)
    {
        return std::string (terminate ? "Send SIGTERM" : "Press Ctrl-C") + " again within "
               + std::to_string (kSeconds) + " seconds to stop";
    }

private:
    bool m_armed = false;
    std::chrono::steady_clock::time_point m_armedAt;
};
