// A report written to the controller's node that the kernel does not take:
// the answers of a real hidraw write whose USB transfer times out or fails on
// the wire, which the faked kernel never gives, replace the write itself.
#include "HidTestBench.h"

#include "hid/HidTrace.h"
#include "hid/linux/HidRecords.h"
#include "support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace
{
// The errno of each try in turn; 0 (and every try after the list) writes.
std::vector<int> gAnswers;
std::atomic<int> gTries { 0 };

ssize_t kernelAnswers (int fd, const void* data, std::size_t size)
{
    const auto tryNumber = static_cast<std::size_t> (gTries++);
    const int err = tryNumber < gAnswers.size() ? gAnswers[tryNumber] : 0;
    if (err == 0)
        return ::write (fd, data, size);
    errno = err;
    return -1;
}

struct WriteCase
{
    const char* name;
    std::vector<int> answers;
    bool sent;
    int tries;
    const char* told; // the standard-error line's words after the node; "" for none
};

void PrintTo (const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kCases[] = {
    { "TimedOutOnceThenTaken", { ETIMEDOUT }, true, 2, "" },
    { "TimedOutTwice", { ETIMEDOUT, ETIMEDOUT }, false, 2,
      "failed: Connection timed out (ETIMEDOUT): the controller did not take the report within the kernel's 5 s, twice." },
    { "ProtocolError", { EPROTO }, false, 1, "failed: Protocol error (EPROTO): the controller did not take the report" },
    { "Stalled", { EPIPE }, false, 1, "failed: Broken pipe (EPIPE): the controller did not take the report" },
    // Its removal tells of a gone controller.
    { "Gone", { ENODEV }, false, 1, "" },
};

std::vector<std::string> toldLines (const std::string& err)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = err.find ('\n', at)) != std::string::npos; at = end + 1)
        if (err.compare (at, 31, "HidUtil: writing to the control") == 0)
            out.push_back (err.substr (at, end - at));
    return out;
}

// The notes of the failure report the run would leave, written into a state
// folder of the test's.
std::vector<std::string> reportedNotes (const TempDir& state)
{
    ::setenv ("XDG_STATE_HOME", state.dir().getFullPathName().toRawUTF8(), 1);
    const auto written = hidtrace::writeFailureReport();
    ::unsetenv ("XDG_STATE_HOME");
    trace::Trace t;
    trace::Problem problem;
    EXPECT_TRUE (trace::readFile (written.path, t, problem)) << written.error << problem.text();
    std::vector<std::string> notes;
    for (const auto& e : t.events)
        if (e.kind == trace::EventKind::Note)
            notes.push_back (e.text);
    return notes;
}

// Recording for failure reports, as the programs always do, over the link
// made in the test; stopped once the link is gone.
class HidWriteTest : public HidLinkTest, public ::testing::WithParamInterface<WriteCase>
{
protected:
    void SetUp() override
    {
        gAnswers = GetParam().answers;
        gTries = 0;
        hidReplaceNodeWrite (kernelAnswers);
        std::string error;
        ASSERT_TRUE (hidtrace::start ({ "write-test", "9.9.9", "", "" }, error)) << error;
    }
    void TearDown() override
    {
        ctrl.finalize();
        hidtrace::stop();
        hidReplaceNodeWrite (nullptr);
    }
};
} // namespace

// A timed-out transfer is tried once more; what still fails is told once, in
// words, with the node, on standard error and in the failure report, and the
// send fails.
TEST_P (HidWriteTest, FailedTransferIsRetriedOnceOrToldOnce)
{
    const WriteCase& c = GetParam();
    const int id = bus.plugController (device, at (1, "2"));
    ASSERT_TRUE (ctrl.initialize (&log, kQdxVemo4DeviceType));
    testing::internal::CaptureStderr();
    const bool sent = send (request (0xF0, 0x00));
    const auto told = toldLines (testing::internal::GetCapturedStderr());

    EXPECT_EQ (sent, c.sent);
    EXPECT_EQ (gTries.load(), c.tries);
    if (c.sent)
    {
        EXPECT_TRUE (bus.waitForRequests (id, 1, 5000));
    }
    const TempDir state;
    const auto notes = reportedNotes (state);
    if (*c.told == '\0')
    {
        EXPECT_TRUE (told.empty()) << told.front();
        EXPECT_TRUE (notes.empty()) << notes.front();
        return;
    }
    ASSERT_EQ (told.size(), 1u);
    const std::string node = bus.nodePath (id);
    EXPECT_EQ (told[0].rfind ("HidUtil: writing to the controller's node " + node + " " + c.told, 0), 0u) << told[0];
    // The failure report keeps the same line beside the exchange it cut short.
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0], told[0]);
}

INSTANTIATE_TEST_SUITE_P (Kernel, HidWriteTest, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });
