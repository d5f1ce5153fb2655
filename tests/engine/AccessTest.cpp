// A controller that is plugged in but whose node cannot be opened: the main
// button reports it as such (0xE22), not as "not connected" (0xE21). The
// refusals come through the device link's platform table: the libudev/hidraw
// backend with an open that fails as the kernel refuses the node.
#include "EngineFixture.h"

#include "hid/linux/HidRecords.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace
{
std::atomic<int> gRefusal { 0 }; // the errno of every open, 0 to open for real
std::atomic<int> gOpens { 0 };

HidResult refusingOpen (HidDeviceRef device)
{
    ++gOpens;
    const int refusal = gRefusal.load();
    return refusal != 0 ? hidResultFromErrno (refusal) : hidSystemPlatform().openDevice (device);
}
} // namespace

class AccessTest : public EngineTest
{
protected:
    void SetUp() override
    {
        refusing.openDevice = refusingOpen;
        hidReplacePlatform (&refusing);
    }

    // The device link goes before the backend is put back.
    void TearDown() override
    {
        probe.reset();
        mc.reset();
        hidReplacePlatform (nullptr);
        gRefusal = 0;
    }

    int openFailure() { return probe->hidCtrl().openFailure(); }

    // A controller without access, met by a device link at its start; the
    // standard-error line it prints is checked elsewhere.
    void plugRefusedAndOpen()
    {
        gRefusal = EACCES;
        plug();
        testing::internal::CaptureStderr();
        open();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ (openFailure(), hidResultFromErrno (EACCES));
    }

    HidPlatform refusing = hidSystemPlatform();
};

class RefusedNodeTest : public AccessTest, public ::testing::WithParamInterface<int>
{
};

// Without the udev rule (EACCES) or while another program holds the node
// (EBUSY): 0xE22, no thread, nothing sent, and the standard-error line says
// which node, why, and what to do: install the rule that grants access, or
// let the other program end.
TEST_P (RefusedNodeTest, MainButtonReportsNoAccess)
{
    gRefusal = GetParam();
    plug();
    testing::internal::CaptureStderr();
    open();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ (probe->hidCtrl().m_connected.load(), 0);
    EXPECT_EQ (openFailure(), hidResultFromErrno (GetParam()));

    probe->pressMainButton();
    EXPECT_EQ (status(), ERR_NO_ACCESS);
    EXPECT_TRUE (threadEnded()) << "the update thread never starts";
    EXPECT_TRUE (requests().empty());
    // Refused access: the link's word on the rule (hid/linux/HidErrors.cpp),
    // which depends on what this machine has installed.
    const std::string advice = GetParam() == EACCES
                                   ? hidAccessHint (kHidErrorNoAccess)
                                   : "Another program holds it (another updater window or qdxvemo4-update): let it end, then try again.";
    const std::string line = "HidUtil: cannot open the controller's node " + bus.nodePath (deviceId) + ": "
                             + hidResultText (hidResultFromErrno (GetParam())) + ". " + advice + "\n";
    EXPECT_EQ (err, line);
}

INSTANTIATE_TEST_SUITE_P (Engine, RefusedNodeTest, ::testing::Values (EACCES, EBUSY),
                          [] (const auto& info) { return std::string (info.param == EACCES ? "EACCES" : "EBUSY"); });

class OpenableLaterTest : public AccessTest, public ::testing::WithParamInterface<bool>
{
};

// The rule is applied, and then either the controller is replugged or udev
// applies its rules again to the plugged-in node (udevadm trigger, as
// install-udev-rule.sh and the package do): the arrival or the change
// adopts it, and the update runs as usual.
TEST_P (OpenableLaterTest, ControllerIsAdoptedOnArrivalOrChange)
{
    plugRefusedAndOpen();

    gRefusal = 0;
    if (GetParam())
        bus.announceChange (deviceId);
    else
        bus.unplug (deviceId), bus.plugAgain (deviceId);
    ASSERT_TRUE (pumpUntil ([this] { return probe->hidCtrl().m_connected.load() == 1; }, 5000));
    EXPECT_EQ (openFailure(), 0);
    runUpdate();
    EXPECT_EQ (status(), UPD_COMPLETE);
}

INSTANTIATE_TEST_SUITE_P (Engine, OpenableLaterTest, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "Change" : "Replug"); });

struct RetriedRefusal
{
    const char* name;
    int refusalThen;
    bool told;
};

void PrintTo (const RetriedRefusal& c, std::ostream* os) { *os << c.name; }

class RetriedRefusalTest : public AccessTest, public ::testing::WithParamInterface<RetriedRefusal>
{
};

// The node is offered again (here by a "change"; also when it is listed and
// announced at once) and refused again: the same reason is not told a
// second time, a new one is.
TEST_P (RetriedRefusalTest, RefusalIsToldOncePerReason)
{
    plugRefusedAndOpen();

    gRefusal = GetParam().refusalThen;
    const int opensBefore = gOpens.load();
    testing::internal::CaptureStderr();
    bus.announceChange (deviceId);
    const bool triedAgain = pumpUntil ([&] { return gOpens.load() > opensBefore; }, 5000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE (triedAgain);
    EXPECT_EQ (openFailure(), hidResultFromErrno (GetParam().refusalThen));
    EXPECT_EQ (err.find ("cannot open the controller's node") != std::string::npos, GetParam().told) << err;
}

INSTANTIATE_TEST_SUITE_P (Engine, RetriedRefusalTest,
                          ::testing::Values (RetriedRefusal { "SameReason", EACCES, false },
                                             RetriedRefusal { "OtherReason", EBUSY, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The refused controller is unplugged: nothing is there any more, which is
// "not connected" again.
TEST_F (AccessTest, RefusedControllerUnpluggedIsNotConnected)
{
    plugRefusedAndOpen();

    bus.unplug (deviceId);
    ASSERT_TRUE (pumpUntil ([this] { return openFailure() == 0; }, 5000));
    probe->pressMainButton();
    EXPECT_EQ (status(), ERR_NOT_CONNECTED);
    EXPECT_TRUE (threadEnded());
}

// Only the controller counts: other HID devices, even of the same maker,
// are never opened, so with them alone it is still "not connected".
TEST_F (AccessTest, OtherDevicesDoNotMakeItNoAccess)
{
    gRefusal = EACCES;
    sim::UsbPlace keyboard, sibling;
    keyboard.devpath = "1";
    keyboard.vendorId = 0x046D;
    keyboard.productId = 0xC31C;
    sibling.devpath = "3";
    sibling.productId = kQdxVemo4ProductId + 1;
    bus.plugForeign (keyboard);
    bus.plugForeign (sibling);
    open();
    probe->pressMainButton();
    EXPECT_EQ (status(), ERR_NOT_CONNECTED);
    EXPECT_EQ (openFailure(), 0);
}
