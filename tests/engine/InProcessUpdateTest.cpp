// The update sequence through the real device link against a simulated
// controller living in the test's own process (support/InProcessPlatform.h):
// no kernel device is needed, so the suite runs wherever the program is
// built, Windows under Wine included.
#include "support/InProcessPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/PlannedFault.h"
#include "support/RefusingOpen.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "hid/HidCtrl.h"
#include "hid/HidUtil.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifdef _WIN32
#include "hid/windows/HidRecords.h"
#else
#include "hid/linux/HidRecords.h"
#include <cerrno>
#include <pthread.h>
#include <unistd.h>
#endif

namespace
{
constexpr std::uint32_t kOlderDate = 0x20250101;

// A controller on the in-process bus, an update file dated 2026-12-12 in a
// folder of its own, and the main component between them.
class InProcessUpdateTest : public ::testing::Test
{
protected:
    sim::Simulator device; // outlives the bus, which outlives the device link
    InProcessBus bus;
    TempDir folder;
    Bytes file;
    int id = -1;
    std::unique_ptr<MainComponent> mc;
    std::unique_ptr<MainComponentProbe> probe;

    void plug (std::uint32_t deviceDate)
    {
        device.setDateAndVersion (deviceDate, "1.00");
        id = bus.plugController (device);
    }

    void open()
    {
        file = validUpdBytes (5);
        ASSERT_TRUE (folder.file ("qdxvemo4__v123.bin").replaceWithData (file.data(), file.size()));
        mc = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->setUpdFileDirectory (folder.dir());
    }

    int status() const { return probe->status().load(); }
    bool threadEnded() const { return ! mc->isThreadRunning(); }

    // The main button at status 0 (file and device checks), then at status 1.
    void startAndConfirm()
    {
        probe->pressMainButton();
        ASSERT_TRUE (pumpUntil ([this] { return status() != UPD_IDLE || threadEnded(); }, 30000));
        ASSERT_EQ (status(), UPD_READY) << std::hex << status();
        probe->pressMainButton();
    }

    std::vector<Bytes> requests()
    {
        std::vector<Bytes> out;
        bus.withSimulator (id, [&out] (sim::Simulator& s) { out = s.requests(); });
        return out;
    }

    int requestsOf (sim::RequestKind kind)
    {
        int n = 0;
        bus.withSimulator (id, [&] (sim::Simulator& s) { n = s.counters().byKind[(std::size_t) kind]; });
        return n;
    }

    Bytes flashRange (std::size_t from, std::size_t to)
    {
        Bytes out;
        bus.withSimulator (id, [&] (sim::Simulator& s) { out.assign (s.flash().begin() + (long) from, s.flash().begin() + (long) to); });
        return out;
    }

    Bytes fileRange (std::size_t from, std::size_t to) const { return Bytes (file.begin() + (long) from, file.begin() + (long) to); }
};

// Where the nth request of a kind is among all requests; -1 when it never came.
long indexOf (const std::vector<Bytes>& reqs, sim::RequestKind kind, int nth)
{
    int seen = 0;
    for (std::size_t i = 0; i < reqs.size(); ++i)
        if (sim::Simulator::classify (reqs[i].data(), reqs[i].size()) == kind && ++seen == nth)
            return (long) i;
    return -1;
}

struct UpdateCase
{
    const char* name;
    std::uint32_t deviceDate; // the file's date: the main firmware is skipped
    const char* fault;        // "" for none; an error ends on the fault's request
    bool unplugAtFault;       // the test unplugs the controller once that request came
    int status;
};

void PrintTo (const UpdateCase& c, std::ostream* os) { *os << c.name; }

const UpdateCase kCases[] = {
    { "WholeUpdate", kOlderDate, "", false, UPD_COMPLETE },
    { "SameDateSkipsTheMainFirmware", kValidFileDate, "", false, UPD_COMPLETE },
    { "LateAnswerIsWaitedFor", kValidFileDate, "status#2:delay=300", false, UPD_COMPLETE },
    { "RefusedChecksum", kOlderDate, "checksum#1:refuse=2", false, ERR_REFUSED_2 },
    { "LeavesBeforeABlock", kOlderDate, "block#3:leave-before", false, ERR_DEVICE_REMOVED },
    { "LeavesAfterAnswering", kOlderDate, "status#1:leave-after", false, ERR_DEVICE_REMOVED },
    // The held answer is never sent: the controller is gone first.
    { "UnpluggedDuringTheTransfer", kOlderDate, "data#50:delay=5000", true, ERR_DEVICE_REMOVED },
};

class UpdateCaseTest : public InProcessUpdateTest, public ::testing::WithParamInterface<UpdateCase>
{
protected:
    // The controller of the case, with its fault if it has one.
    void plugWithFault (const UpdateCase& c, sim::Fault& fault)
    {
        plug (c.deviceDate);
        if (*c.fault != '\0')
        {
            ASSERT_TRUE (parsedFault (c.fault, fault));
            device.faults().add (fault);
        }
    }

    // The end of update went out last, the images are in flash, and the
    // controller came back from its restart.
    void expectCompleted (const std::vector<Bytes>& reqs, bool mainIncluded, const Bytes& image0Before)
    {
        ASSERT_FALSE (reqs.empty());
        EXPECT_EQ (sim::Simulator::classify (reqs.back().data(), reqs.back().size()), sim::RequestKind::EndOfUpdate);
        expectWritten (mainIncluded, image0Before);
        expectRestartedAndAdopted();
    }

    // Unplugged as soon as the fault's request has come.
    void unplugOnceAsked (const sim::Fault& fault)
    {
        ASSERT_TRUE (pumpUntil ([&] { return requestsOf (fault.kind) >= fault.nth; }, 30000));
        bus.unplug (id);
    }

    // Each image the file brings is in flash; the main firmware only when
    // the dates differ, and otherwise the short tail of image 2.
    void expectWritten (bool mainIncluded, const Bytes& image0Before)
    {
        EXPECT_EQ (probe->mainFwIncluded(), mainIncluded);
        EXPECT_EQ (flashRange (0x000000, 0x090000), mainIncluded ? fileRange (0x000000, 0x090000) : image0Before);
        EXPECT_EQ (flashRange (0x090000, 0x110000), fileRange (0x090000, 0x110000));
        const std::size_t image2End = mainIncluded ? 0x1E0000 : 0x1D1000;
        EXPECT_EQ (flashRange (0x1D0000, image2End), fileRange (0x1D0000, image2End));
    }

    // The restart that ends an update: the controller leaves and comes back
    // as a new device, which the link adopts; the update stays complete.
    void expectRestartedAndAdopted()
    {
        ASSERT_TRUE (pumpUntil ([this] { return bus.plugCount (id) == 2 && probe->hidCtrl().m_connected.load() == 1; }, 5000));
        EXPECT_EQ (probe->hidCtrl().m_departures.load(), 1);
        EXPECT_EQ (status(), UPD_COMPLETE) << "the restart is no removal error";
    }
};

TEST_P (UpdateCaseTest, EndsAsTheControllerLeadsIt)
{
    const UpdateCase& c = GetParam();
    sim::Fault fault;
    ASSERT_NO_FATAL_FAILURE (plugWithFault (c, fault));
    open();
    const Bytes image0Before = flashRange (0, 0x090000);
    startAndConfirm();
    if (c.unplugAtFault)
    {
        ASSERT_NO_FATAL_FAILURE (unplugOnceAsked (fault));
    }
    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 60000)) << "status " << std::hex << status();
    EXPECT_EQ (status(), c.status) << std::hex << "0x" << status();
    pumpUntil ([] { return false; }, 100); // anything sent late would show now

    const auto reqs = requests();
    if (c.status != UPD_COMPLETE)
    {
        EXPECT_EQ (indexOf (reqs, fault.kind, fault.nth), (long) reqs.size() - 1) << "requests went out after the end";
        return;
    }
    expectCompleted (reqs, c.deviceDate != kValidFileDate, image0Before);
}

INSTANTIATE_TEST_SUITE_P (InProcess, UpdateCaseTest, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The window keeps the machine awake and blocks shutdown while it is told
// of a transfer under way: told so once at the start, and once that it
// ended, however it ends, so that no hold stays and none is taken twice.
struct TransferCase
{
    const char* name;
    const char* fault;   // "" for none
    bool quitMidTransfer;
    int status;          // where the update ended; 0 for a quit
};

void PrintTo (const TransferCase& c, std::ostream* os) { *os << c.name; }

const TransferCase kTransferCases[] = {
    { "Completed", "", false, UPD_COMPLETE },
    { "FailedByAPlannedFault", "checksum#1:refuse=2", false, ERR_REFUSED_2 },
    { "QuitMidTransfer", "", true, 0 },
};

class TransferToldTest : public InProcessUpdateTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P (TransferToldTest, ToldOnceAtTheStartAndOnceAtTheEnd)
{
    const TransferCase& c = GetParam();
    plug (kValidFileDate); // the main firmware skipped: a shorter transfer
    sim::Fault fault;
    if (*c.fault != '\0')
    {
        ASSERT_TRUE (parsedFault (c.fault, fault));
        device.faults().add (fault);
    }
    open();
    std::vector<bool> told;
    mc->onTransferChange = [&told] (bool underWay) { told.push_back (underWay); };
    startAndConfirm();
    EXPECT_EQ (told, std::vector<bool> { true }) << "told at the start";
    if (c.quitMidTransfer)
    {
        ASSERT_TRUE (pumpUntil ([this] { return requestsOf (sim::RequestKind::Data) >= 20; }, 30000));
        mc->QuitSequence();
        EXPECT_EQ (told, (std::vector<bool> { true, false })) << "told by the quit itself";
    }
    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 60000)) << "status " << std::hex << status();
    pumpUntil ([] { return false; }, 200); // the screens that follow the end
    if (c.status != 0)
    {
        EXPECT_EQ (status(), c.status) << std::hex << "0x" << status();
    }
    EXPECT_EQ (told, (std::vector<bool> { true, false }));
}

INSTANTIATE_TEST_SUITE_P (InProcess, TransferToldTest, ::testing::ValuesIn (kTransferCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Each plug-in is a new device at the same place, as the system backends
// report one: the link tells a controller that came back from the one before.
TEST_F (InProcessUpdateTest, PlugInAgainIsANewDeviceAtTheSamePlace)
{
    plug (kOlderDate);
    const auto first = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].location, "1-2");

    bus.unplug (id);
    EXPECT_TRUE (HidUtil::attachedControllers (kQdxVemo4DeviceType).empty());
    bus.plugAgain (id);
    const auto again = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0].location, "1-2");
    EXPECT_NE (again[0].deviceNumber, first[0].deviceNumber);
}

// A controller unplugged while the user decides: the link hears the removal
// on the message thread and nothing more is sent.
TEST_F (InProcessUpdateTest, UnpluggedWhileWaitingForTheUser)
{
    plug (kOlderDate);
    open();
    probe->pressMainButton();
    ASSERT_TRUE (pumpUntil ([this] { return status() == UPD_READY; }, 30000));
    const auto sent = requests().size();
    bus.unplug (id);
    ASSERT_TRUE (pumpUntil ([this] { return threadEnded(); }, 10000));
    EXPECT_EQ (status(), ERR_DEVICE_REMOVED);
    EXPECT_EQ (probe->hidCtrl().m_connected.load(), 0);
    probe->pressMainButton();
    EXPECT_EQ (requests().size(), sent);
}

// How the system refuses to open a controller that is there, as its backend
// translates the refusal: the user may not use it, or another program holds
// it without sharing; and what the standard-error line tells the user to do.
struct Refusal
{
    const char* name;
    HidResult result;
    const char* advice; // null: the link's hint for it (hidAccessHint)
};

void PrintTo (const Refusal& r, std::ostream* os) { *os << r.name; }

#ifdef _WIN32
const Refusal kRefusals[] = {
    { "AccessDenied", hidResultFromWinError (ERROR_ACCESS_DENIED), "Close any other program that uses the controller" },
    { "SharingViolation", hidResultFromWinError (ERROR_SHARING_VIOLATION), "Close any other program that uses the controller" },
};
#else
const Refusal kRefusals[] = {
    // The rule's advice depends on what this machine has installed.
    { "EACCES", hidResultFromErrno (EACCES), nullptr },
    { "EBUSY", hidResultFromErrno (EBUSY), "Another program holds it (another updater window or qdxvemo4-update)" },
};
#endif

class RefusedOpenTest : public InProcessUpdateTest, public ::testing::WithParamInterface<Refusal>
{
protected:
    RefusingOpen refusing; // after the bus
};

// A refused controller is no access (0xE22), not "not connected": nothing is
// sent, and the standard-error line names the reason and what to do. Once
// the refusal is lifted, plugging it in again is enough for the link to
// adopt it.
TEST_P (RefusedOpenTest, MainButtonReportsNoAccessUntilPluggedInAgain)
{
    refusing.refuse (GetParam().result);
    plug (kOlderDate);
    testing::internal::CaptureStderr();
    open();
    const std::string err = testing::internal::GetCapturedStderr();
    probe->pressMainButton();
    EXPECT_EQ (status(), ERR_NO_ACCESS) << std::hex << status();
    EXPECT_TRUE (threadEnded());
    EXPECT_TRUE (requests().empty());
    const std::string advice = GetParam().advice != nullptr ? GetParam().advice : hidAccessHint (GetParam().result);
    EXPECT_NE (err.find (std::string (": ") + hidResultText (GetParam().result) + ". " + advice), std::string::npos) << err;

    refusing.refuse (kHidSuccess);
    bus.unplug (id);
    bus.plugAgain (id);
    EXPECT_TRUE (pumpUntil ([this] { return probe->hidCtrl().m_connected.load() == 1; }, 5000));
    EXPECT_EQ (probe->hidCtrl().openFailure(), kHidSuccess);
}

INSTANTIATE_TEST_SUITE_P (InProcess, RefusedOpenTest, ::testing::ValuesIn (kRefusals),
                          [] (const auto& info) { return std::string (info.param.name); });

// The in-process bus with a send that waits for its transfer, as a hidraw
// write does (up to the kernel's 5 s, and once more after a time-out), until
// it is let go or for a time. Static, as the refusing platform's.
HidPlatform gSlowPlatform;
HidResult (*gBusSetReport) (HidDeviceRef, const std::uint8_t*, std::size_t) = nullptr;
std::atomic<int> gSendsBeforeTheSlowOne { -1 }; // -1: none is slow
std::atomic<int> gSlowSendMs { 0 };             // 0: until the sending thread is cancelled
std::atomic<bool> gSlowSendBegun { false };

HidResult slowSetReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    if (gSendsBeforeTheSlowOne.fetch_sub (1) == 0)
    {
        gSlowSendBegun = true;
        if (gSlowSendMs.load() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (gSlowSendMs.load()));
#ifndef _WIN32
        else
            for (;;)
                ::pause(); // a cancellation point, as a blocked write is
#endif
    }
    return gBusSetReport (device, data, length);
}

class SlowSendTest : public InProcessUpdateTest
{
protected:
    void SetUp() override
    {
        gSlowPlatform = hidPlatform(); // the bus's
        gBusSetReport = gSlowPlatform.setReport;
        gSlowPlatform.setReport = slowSetReport;
        hidReplacePlatform (&gSlowPlatform);
        gSlowSendBegun = false;
    }
    void TearDown() override { gSendsBeforeTheSlowOne = -1; }

    void slowSend (int sendsBefore, int ms)
    {
        gSlowSendMs = ms;
        gSendsBeforeTheSlowOne = sendsBefore;
    }
};

// The window closed while a send waits 6 s for its transfer, longer than
// the kernel's 5 s: the stop waits for the thread, which ends by itself
// after the send, rather than killing it in the middle of the write. Nothing
// goes out after that send, no end-of-update either.
TEST_F (SlowSendTest, QuitDuringASendThatWaitsSixSeconds)
{
    plug (kOlderDate);
    open();
    slowSend (40, 6000); // a data piece of the first block
    startAndConfirm();
    ASSERT_TRUE (pumpUntil ([] { return gSlowSendBegun.load(); }, 30000));
    mc->QuitSequence();
    EXPECT_TRUE (threadEnded());
    pumpUntil ([] { return false; }, 100); // anything sent late would show now
    const auto reqs = requests();
    EXPECT_EQ (reqs.size(), 41u) << "requests went out after the stop";
    EXPECT_EQ (requestsOf (sim::RequestKind::EndOfUpdate), 0);
    EXPECT_NE (status(), UPD_COMPLETE);
}

// A send that outlasts the stop's own time (as a write might, retried after
// a time-out on a controller that answers late): the stop waits on rather
// than kill the thread in the write, which would end the whole program.
TEST_F (SlowSendTest, QuitDuringASendLongerThanTheStopTimeWaitsForIt)
{
    plug (kOlderDate);
    open();
    slowSend (40, MainComponent::kThreadStopMs + 1000);
    startAndConfirm();
    ASSERT_TRUE (pumpUntil ([] { return gSlowSendBegun.load(); }, 30000));
    mc->QuitSequence();
    EXPECT_TRUE (threadEnded());
    // The bus takes the slow send on a thread of its own: it is waited for.
    EXPECT_TRUE (pumpUntil ([this] { return requests().size() >= 41u; }, 5000)) << "the slow send did not reach the bus";
    pumpUntil ([] { return false; }, 100); // anything sent late would show now
    EXPECT_EQ (requests().size(), 41u) << "requests went out after the stop";
    EXPECT_EQ (requestsOf (sim::RequestKind::EndOfUpdate), 0);
}

#ifndef _WIN32
// A thread cancelled in the middle of a send leaves no send counted: the
// link still closes. The window never cancels its update thread, but a
// program that hosts the link may end a sender so.
TEST_F (SlowSendTest, SenderCancelledMidWriteLeavesTheLinkClosable)
{
    plug (kOlderDate);
    open();
    ASSERT_EQ (probe->hidCtrl().m_connected.load(), 1);
    slowSend (0, 0);
    pthread_t sender;
    ASSERT_EQ (pthread_create (&sender, nullptr, [] (void* ctrl) -> void* {
        unsigned char request[64] = { 0xF0 };
        static_cast<HidCtrl*> (ctrl)->sendData (request, sizeof request);
        return nullptr;
    }, &probe->hidCtrl()), 0);
    while (! gSlowSendBegun.load())
        std::this_thread::yield();
    ASSERT_EQ (pthread_cancel (sender), 0);
    void* result = nullptr;
    ASSERT_EQ (pthread_join (sender, &result), 0);
    EXPECT_EQ (result, PTHREAD_CANCELED);
    // Closing the node waits for the senders counted: with the cancelled one
    // still counted it would never return, and the suite's time-out fails it.
    probe->hidCtrl().finalize();
    HidCtrl next;
    EXPECT_TRUE (next.initialize (nullptr, kQdxVemo4DeviceType)) << "the controller is free for the next link";
}
#endif
} // namespace
