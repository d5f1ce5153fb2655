// The machine held awake through logind's inhibitor lock, against a stand-in
// of logind's Inhibit method on a private bus.
#include "engine/KeepAwake.h"
#include "engine/linux/SdBus.h"
#include "support/LogindStandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr const char* kWho = "qdxvemo4-update";
}

TEST (KeepAwakeTest, TakesEveryLockAsTheProgramAndReleasesItWhenGone)
{
    LogindStandIn logind;
    ASSERT_TRUE (logind.running());
    {
        KeepAwake awake (kWho);
        EXPECT_TRUE (awake.held());
        const auto calls = logind.calls();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].what, "sleep:shutdown:idle:handle-lid-switch");
        EXPECT_EQ (calls[0].who, kWho);
        EXPECT_EQ (calls[0].why, "updating the controller's firmware");
        EXPECT_EQ (calls[0].mode, "block");
        EXPECT_FALSE (logind.waitReleased (0, 100)) << "released while still held";
    }
    EXPECT_TRUE (logind.waitReleased (0, 5000));
}

// Polkit may deny a shutdown lock to a session that is not at the machine:
// the sleep lock is still taken.
TEST (KeepAwakeTest, RefusedShutdownLockStillHoldsOffSleep)
{
    LogindStandIn logind (LogindStandIn::Answer::RefuseShutdown);
    ASSERT_TRUE (logind.running());
    KeepAwake awake (kWho);
    EXPECT_TRUE (awake.held());
    const auto calls = logind.calls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_FALSE (calls[0].granted);
    EXPECT_EQ (calls[1].what, "sleep:handle-lid-switch");
    EXPECT_TRUE (calls[1].granted);
}

// A container's bus without logind, and no system bus at all: not held.
TEST (KeepAwakeTest, NoLogindIsNotHeld)
{
    {
        LogindStandIn busWithoutLogind (LogindStandIn::Answer::Absent);
        ASSERT_TRUE (busWithoutLogind.running());
        EXPECT_FALSE (KeepAwake (kWho).held());
        EXPECT_TRUE (busWithoutLogind.calls().empty());
    }
    setenv ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qdxvemo4-bus", 1);
    EXPECT_FALSE (KeepAwake (kWho).held());
    unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

// A system without libsystemd (another init system): the updater starts, as
// it links no part of it, and updates without holding the machine awake.
TEST (KeepAwakeTest, NoLibsystemdIsNotHeld)
{
    LogindStandIn logind;
    ASSERT_TRUE (logind.running());
    sdBusUseLibrary ("libqdxvemo4-no-such-library.so.0");
    const bool held = KeepAwake (kWho).held();
    sdBusUseLibrary (nullptr);
    EXPECT_FALSE (held);
    EXPECT_TRUE (logind.calls().empty());
    EXPECT_TRUE (KeepAwake (kWho).held()) << "libsystemd's own library is loaded again";
}
