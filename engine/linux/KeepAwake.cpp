#include "engine/KeepAwake.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

// A logind inhibitor lock ("block" mode) over the system bus, as desktop
// programs take one: logind hands back a descriptor and holds the lock until
// every copy of it is closed, so closing ours releases it, and so does the
// process's end, however it ends. sd-bus (libsystemd) rather than GLib's
// GDBus: one library from the same source as the libudev the device link
// already needs, present wherever logind is; GDBus would bring GIO, GObject
// and GLib into every program.

namespace
{
// Sleep and suspend by the lid, as asked; shutdown and idle as well, so that
// neither a shutdown nor the desktop's idle action cuts the flash.
constexpr const char* kEverything = "sleep:shutdown:idle:handle-lid-switch";
// What a user who may not hold off a shutdown (polkit's rule for a session
// that is not active at the machine) is still given.
constexpr const char* kSleepOnly = "sleep:handle-lid-switch";
// A bus that does not answer must not hold the update up for long.
constexpr std::uint64_t kCallTimeoutUs = 3 * 1000 * 1000;

// The lock's descriptor (our own copy, kept beyond the reply), or -1;
// refused tells a denial (polkit's) from a bus where nobody answers.
int inhibit (sd_bus* bus, const char* what, const std::string& who, bool& refused)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd_bus_call_method (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what,
                            who.c_str(), KeepAwake::kWhy, "block")
            >= 0
        && sd_bus_message_read (reply, "h", &fd) >= 0)
        fd = fcntl (fd, F_DUPFD_CLOEXEC, 3);
    else
        fd = -1;
    refused = sd_bus_error_has_name (&error, SD_BUS_ERROR_ACCESS_DENIED)
           || sd_bus_error_has_name (&error, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED);
    sd_bus_message_unref (reply);
    sd_bus_error_free (&error);
    return fd;
}

int takeLock (const std::string& who)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_system (&bus) < 0)
        return -1; // no system bus here (honours DBUS_SYSTEM_BUS_ADDRESS)
    sd_bus_set_method_call_timeout (bus, kCallTimeoutUs);
    bool refused = false;
    int fd = inhibit (bus, kEverything, who, refused);
    if (fd < 0 && refused)
        fd = inhibit (bus, kSleepOnly, who, refused);
    sd_bus_flush_close_unref (bus);
    return fd;
}
} // namespace

struct KeepAwake::Platform
{
    int lock = -1;
};

KeepAwake::KeepAwake (const std::string& who) : m_platform (std::make_unique<Platform>())
{
    m_platform->lock = takeLock (who);
}

KeepAwake::~KeepAwake()
{
    if (m_platform->lock >= 0)
        close (m_platform->lock);
}

bool KeepAwake::held() const
{
    return m_platform->lock >= 0;
}
