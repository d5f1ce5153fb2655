#pragma once

#include <memory>
#include <string>

// Keeps the machine from sleeping while a controller is written: a flash cut
// by suspend leaves the controller without a whole firmware. Held from the
// update start to the end of verification by the window and the command;
// released when the object goes. Each platform asks its own way
// (linux/KeepAwake.cpp: a logind inhibitor lock over the system bus;
// windows/KeepAwake.cpp: the thread's execution state). Where the system
// does not answer (no logind in a container, another init system), the
// update goes on all the same and held() says so.
//
// Made and destroyed on one thread (Windows ties the state to the thread
// that set it); the message thread in this program.
class KeepAwake
{
public:
    // who: the program asking, as the system shows it to the user.
    explicit KeepAwake (const std::string& who);
    ~KeepAwake(); // the machine may sleep again

    KeepAwake (const KeepAwake&) = delete;
    KeepAwake& operator= (const KeepAwake&) = delete;

    // True when the system took the request.
    bool held() const;

    // The reason given to the system, which it shows where it lists what
    // holds the machine awake.
    static constexpr char kWhy[] = "updating the controller's firmware";

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
