#include "engine/KeepAwake.h"
#include "engine/linux/SdBus.h"

#include <fcntl.h>
#include <unistd.h>

// A logind inhibitor lock ("block" mode) over the system bus, as desktop
// programs take one: logind hands back a descriptor and holds the lock until
// every copy of it is closed, so closing ours releases it, and so does the
// process's end, however it ends. sd-bus (libsystemd) rather than GLib's
// GDBus: one library from the same source as the libudev the device link
// already needs, present wherever logind is; GDBus would bring GIO, GObject
// and GLib into every program. Loaded at run time (SdBus.h): without it the
// update goes on, not held awake.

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
int inhibit (const SdBus& sd, sd_bus* bus, const char* what, const std::string& who, bool& refused)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd.callMethod (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what,
                            who.c_str(), KeepAwake::kWhy, "block")
            >= 0
        && sd.messageRead (reply, "h", &fd) >= 0)
        fd = fcntl (fd, F_DUPFD_CLOEXEC, 3);
    else
        fd = -1;
    refused = sd.errorHasName (&error, SD_BUS_ERROR_ACCESS_DENIED)
           || sd.errorHasName (&error, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED);
    sd.messageUnref (reply);
    sd.errorFree (&error);
    return fd;
}

int takeLock (const std::string& who)
{
    const SdBus* sd = sdBus();
    if (sd == nullptr)
        return -1; // no libsystemd on this system
    sd_bus* bus = nullptr;
    if (sd->openSystem (&bus) < 0)
        return -1; // no system bus here (honours DBUS_SYSTEM_BUS_ADDRESS)
    sd->setMethodCallTimeout (bus, kCallTimeoutUs);
    bool refused = false;
    int fd = inhibit (*sd, bus, kEverything, who, refused);
    if (fd < 0 && refused)
        fd = inhibit (*sd, bus, kSleepOnly, who, refused);
    sd->flushCloseUnref (bus);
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
