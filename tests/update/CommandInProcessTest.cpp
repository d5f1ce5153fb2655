// The command's own parts in the test's process, against controllers on the
// in-process bus (support/InProcessPlatform.h): what a worker writes and the
// fleet reads back, and what a refused controller's result advises, on every
// platform the command is built for (Windows under Wine included).
#include "support/InProcessPlatform.h"
#include "support/RefusingOpen.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "tools/update/ExitStatus.h"
#include "tools/update/Report.h"
#include "tools/update/Session.h"
#include "tools/update/WorkerLine.h"
#include "status/UpdStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#ifdef _WIN32
#include "hid/windows/HidRecords.h"
#else
#include "hid/linux/HidRecords.h"
#include <cerrno>
#endif

namespace
{
// What a report wrote to its stream, line by line.
class WrittenLines
{
public:
    WrittenLines() : m_file (std::tmpfile()) {}
    ~WrittenLines() { std::fclose (m_file); }

    std::FILE* file() const { return m_file; }

    std::vector<std::string> lines() const
    {
        std::fflush (m_file);
        std::rewind (m_file);
        std::string text;
        for (int c; (c = std::fgetc (m_file)) != EOF;)
            text += (char) c;
        std::vector<std::string> out;
        std::istringstream in (text);
        for (std::string line; std::getline (in, line);)
            out.push_back (line);
        return out;
    }

private:
    std::FILE* m_file;
};

// --- one worker protocol ------------------------------------------------------

const Firmware kDevice { "1.00", 0x20250101, true };
const Firmware kFile { "1.23", kValidFileDate, true };

bool operator== (const Firmware& a, const Firmware& b)
{
    return a.known == b.known && (! a.known || (a.version == b.version && a.date == b.date));
}

void expectSame (const Found& a, const Found& b)
{
    EXPECT_EQ (a.location, b.location);
    EXPECT_TRUE (a.device == b.device);
    EXPECT_TRUE (a.file == b.file);
    EXPECT_EQ (a.filePath, b.filePath);
    EXPECT_EQ (a.reason, b.reason);
    EXPECT_EQ (a.errorId, b.errorId);
    EXPECT_EQ (a.signature, b.signature);
    EXPECT_EQ (a.signatureKeyId, b.signatureKeyId);
}

void expectSame (const Progress& a, const Progress& b)
{
    EXPECT_EQ (a.location, b.location);
    EXPECT_EQ (a.image, b.image);
    EXPECT_EQ (a.block, b.block);
    EXPECT_EQ (a.blocks, b.blocks);
    EXPECT_DOUBLE_EQ (a.fraction, b.fraction);
    EXPECT_DOUBLE_EQ (a.secondsLeft, b.secondsLeft);
}

void expectSame (const Result& a, const Result& b)
{
    EXPECT_EQ (a.location, b.location);
    EXPECT_EQ (a.outcome, b.outcome);
    EXPECT_EQ (a.errorId, b.errorId);
    EXPECT_EQ (a.exitStatus, b.exitStatus);
    EXPECT_TRUE (a.found == b.found);
    EXPECT_EQ (a.detail, b.detail);
    EXPECT_EQ (a.failureReport, b.failureReport);
    EXPECT_EQ (a.keptAwake, b.keptAwake);
}

// Each kind of event a worker tells, with every field it can carry (whole
// percents and seconds: what the line keeps of them).
struct Told
{
    const char* name;
    WorkerLine::Kind kind;
    Found found;
    Progress progress;
    Result result;
};

void PrintTo (const Told& t, std::ostream* os) { *os << t.name; }

const Told kTold[] = {
    { "FoundWithFile", WorkerLine::Kind::Found, { "1-2", kDevice, kFile, "/srv/fw/qdxvemo4__v123.bin", "", 0, "valid", "4B0D3E2A1F6C9875" }, {}, {} },
    { "FoundNotAsked", WorkerLine::Kind::Found, { "1-3.1", {}, {}, "", "refused (error ID 0x0E33)", ERR_REFUSED_2, "", "" }, {}, {} },
    { "Progress", WorkerLine::Kind::Progress, {}, { "1-2", 1, 17, 32, 0.5, 75.0 }, {} },
    { "ProgressTimeUnknown", WorkerLine::Kind::Progress, {}, { "1-4", 0, 1, 32, 0.0, -1.0 }, {} },
    { "ResultVerified", WorkerLine::Kind::Result, {}, {}, { "1-2", "verified", 0, 0, kFile, "", "", true } },
    { "ResultFailed", WorkerLine::Kind::Result, {}, {},
      { "1-2.3", "failed", ERR_DEVICE_REMOVED, 55, {}, "the controller needs the update again",
        "/home/dj/.local/state/qdxvemo4/failure-20261215-101500.trace.gz", false } },
};

void tell (Report& report, const Told& t)
{
    switch (t.kind)
    {
        case WorkerLine::Kind::Found: return report.found (t.found);
        case WorkerLine::Kind::Progress: return report.progress (t.progress);
        case WorkerLine::Kind::Result: return report.result (t.result);
        default: FAIL() << "no event of this kind";
    }
}

class WorkerProtocolTest : public ::testing::TestWithParam<Told> {};

// Written as a worker writes it, read back as the fleet reads it: one name
// renamed on one side fails here, instead of a worker whose result is lost.
TEST_P (WorkerProtocolTest, FleetReadsBackWhatTheWorkerTold)
{
    const Told& t = GetParam();
    WrittenLines written;
    Report report (Report::Style::Worker, written.file());
    tell (report, t);
    const auto lines = written.lines();
    ASSERT_EQ (lines.size(), 1u);
    const WorkerLine back = readWorkerLine (lines[0]);
    ASSERT_EQ (back.kind, t.kind) << lines[0];
    if (t.kind == WorkerLine::Kind::Found)
        expectSame (back.found, t.found);
    if (t.kind == WorkerLine::Kind::Progress)
        expectSame (back.progress, t.progress);
    if (t.kind == WorkerLine::Kind::Result)
        expectSame (back.result, t.result);
}

INSTANTIATE_TEST_SUITE_P (EachEvent, WorkerProtocolTest, ::testing::ValuesIn (kTold),
                          [] (const auto& info) { return std::string (info.param.name); });

// What shares the pipe without being an event: the worker's standard error.
TEST (WorkerProtocol, LinesThatAreNoEventAreTextOrNothing)
{
    EXPECT_EQ (readWorkerLine ("qdxvemo4-update: no controller attached").kind, WorkerLine::Kind::Text);
    EXPECT_EQ (readWorkerLine ("").kind, WorkerLine::Kind::Other);
    EXPECT_EQ (readWorkerLine ("{\"event\": \"unknown\"}").kind, WorkerLine::Kind::Other);
}

// --- a refused controller's advice ---------------------------------------------

// How the system refuses the controller, and what the command's result must
// and must not advise there.
struct Refusal
{
    const char* name;
    HidResult result;
    const char* advice;    // "" for none beyond the refusal
    const char* notAdvice; // words of another system's advice
};

void PrintTo (const Refusal& r, std::ostream* os) { *os << r.name; }

#ifdef _WIN32
const Refusal kRefusals[] = {
    { "AccessDenied", hidResultFromWinError (ERROR_ACCESS_DENIED), "Close any other program that uses the controller", "udev" },
    { "SharingViolation", hidResultFromWinError (ERROR_SHARING_VIOLATION), "Close any other program that uses the controller", "udev" },
};
#else
const Refusal kRefusals[] = {
    { "EACCES", hidResultFromErrno (EACCES), "give the group access: install-udev-rule.sh --group GROUP", "Close any other program" },
    { "EBUSY", hidResultFromErrno (EBUSY), "", "udev" },
};
#endif

// The command's update of the one controller on the bus, which the system
// refuses to open; its result as the JSON line a script reads.
class RefusedCommandTest : public ::testing::TestWithParam<Refusal>
{
protected:
    sim::Simulator device; // outlives the bus
    InProcessBus bus;
    RefusingOpen refusing; // after the bus
    TempDir folder;

    Result updateOnce (int& status)
    {
        const juce::File file = folder.file ("qdxvemo4__v123.bin");
        writeBytes (file, validUpdBytes());
        UpdateOptions options;
        options.yes = true;
        options.file = file.getFullPathName().toStdString();
        WrittenLines written;
        Report report (Report::Style::Json, written.file());
        Session session (options, report);
        status = session.run();
        const auto lines = written.lines();
        return lines.empty() ? Result {} : readWorkerLine (lines.back()).result;
    }
};

TEST_P (RefusedCommandTest, ResultAdvisesInThisSystemsWords)
{
    refusing.refuse (GetParam().result);
    bus.plugController (device);
    int status = -1;
    const Result r = updateOnce (status);
    EXPECT_EQ (status, exitstatus::ofError (ERR_NO_ACCESS));
    EXPECT_EQ (r.errorId, ERR_NO_ACCESS);
    const std::string refusal = std::string ("no access: ") + hidResultText (GetParam().result);
    const std::string advice = GetParam().advice;
    if (advice.empty())
        EXPECT_EQ (r.detail, refusal);
    else
        EXPECT_EQ (r.detail.rfind (refusal + " (", 0), 0u) << r.detail;
    EXPECT_NE (r.detail.find (advice), std::string::npos) << r.detail;
    EXPECT_EQ (r.detail.find (GetParam().notAdvice), std::string::npos) << r.detail;
}

INSTANTIATE_TEST_SUITE_P (InProcess, RefusedCommandTest, ::testing::ValuesIn (kRefusals),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
