#include "Fleet.h"

#include "ExitStatus.h"
#include "Question.h"
#include "Terminal.h"
#include "WorkerLine.h"

#include "engine/MessagePump.h"
#include "status/UpdStatus.h"
#include "hid/MakerIds.h"

#include <algorithm>

namespace
{
constexpr int kCheckTimeoutMs = 60000; // as one controller's: the workers check side by side
constexpr int kWatchPollMs = 250;
constexpr int kForever = 24 * 3600 * 1000;
using namespace exitstatus;

Result noControllerAttached()
{
    Result none;
    none.outcome = "failed";
    none.errorId = ERR_NOT_CONNECTED;
    none.exitStatus = ofError (ERR_NOT_CONNECTED);
    none.detail = "no controller attached";
    return none;
}
} // namespace

struct Fleet::Member
{
    std::string location;
    std::unique_ptr<Worker> worker;
    bool found = false; // it told the versions: it waits for the answer, or (--yes) goes on
    bool told = false;  // its result came
    Result result;

    // Its result, also when its process ended without telling one.
    Result outcome() const
    {
        Result r = told ? result : Result { location, "failed", 0, 0, {}, "its update process ended without a result" };
        r.exitStatus = worker->exitStatus();
        return r;
    }
};

Fleet::Fleet (const UpdateOptions& options, Report& report) : m_options (options), m_report (report)
{
    if (report.style() == Report::Style::Terminal)
        m_board = std::make_unique<ProgressBoard>();
}

Fleet::~Fleet() = default; // a worker still running is stopped by its destructor

int Fleet::run()
{
    return m_options.watch ? watch() : all();
}

// --- what the workers tell ------------------------------------------------

std::vector<std::string> Fleet::workerArgs (const std::string& location) const
{
    std::vector<std::string> args { "--worker", "--device", location, "--restart-wait",
                                    std::to_string (m_options.restartWaitSeconds) };
    if (! m_options.file.empty())
        args.insert (args.end(), { "--file", m_options.file }); // the same working directory
    if (m_options.yes)
        args.push_back ("--yes");
    if (m_options.leaveUpToDate)
        args.push_back ("--leave-up-to-date");
    return args;
}

void Fleet::start (const std::string& location)
{
    auto m = std::make_unique<Member>();
    m->location = location;
    Member& member = *m;
    m->worker = std::make_unique<Worker> (workerArgs (location),
                                          [this, &member] (const std::string& line) { onLine (member, line); });
    m_members.push_back (std::move (m));
}

// A worker's own warnings begin as ours do; said once is enough.
static std::string withoutProgramName (const std::string& line)
{
    const std::string prefix = Report::kWarningPrefix;
    return line.compare (0, prefix.size(), prefix) == 0 ? line.substr (prefix.size()) : line;
}

void Fleet::onLine (Member& m, const std::string& line)
{
    const WorkerLine w = readWorkerLine (line);
    switch (w.kind)
    {
        case WorkerLine::Kind::Found:
            m.found = true;
            return show ([&] { m_report.found (w.found); });
        case WorkerLine::Kind::Progress:
            return m_board != nullptr ? m_board->set (w.progress) : m_report.progress (w.progress);
        case WorkerLine::Kind::Result:
            m.told = true;
            m.result = w.result;
            if (m_board != nullptr)
                m_board->remove (m.location);
            return show ([&] { m_report.result (w.result); });
        case WorkerLine::Kind::Text:
            return show ([&] { m_report.warn (m.location + ": " + withoutProgramName (line)); });
        case WorkerLine::Kind::Other:
            return;
    }
}

// Anything written goes above the progress lines.
void Fleet::show (const std::function<void()>& write)
{
    if (m_board != nullptr)
        m_board->hide();
    write();
    if (m_board != nullptr)
        m_board->show();
}

// --- --all ------------------------------------------------------------------

int Fleet::all()
{
    const auto attached = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    if (attached.empty())
    {
        // The summary too: a script reads the command's end from it.
        const Result none = noControllerAttached();
        m_report.result (none);
        show ([&] { m_report.summary ({}, none.exitStatus); });
        return none.exitStatus;
    }
    for (const auto& controller : attached)
        start (controller.location);
    m_confirmed = m_options.yes || confirmAll();
    waitForAll();
    return summarise();
}

// Each controller's result in port order; the first that was not verified
// gives the command's status.
int Fleet::summarise()
{
    std::vector<Result> results;
    int status = kVerified;
    for (const auto& m : m_members)
    {
        results.push_back (m->outcome());
        if (status == kVerified)
            status = results.back().exitStatus;
    }
    show ([&] { m_report.summary (results, status); });
    return status;
}

// Every worker checks its controller and waits; one question for all that
// passed the checks. Anything but yes leaves them all as they were.
bool Fleet::confirmAll()
{
    const auto checked = [] (const auto& m) { return m->found || m->worker->ended(); };
    pumpUntil ([&] { return m_interrupted || std::all_of (m_members.begin(), m_members.end(), checked); },
               kCheckTimeoutMs);
    size_t waiting = 0;
    for (const auto& m : m_members)
        waiting += m->found && ! m->worker->ended();
    const bool yes = ! m_interrupted && waiting > 0 && ask (waiting);
    if (m_interrupted)
        return stopAll(), false;
    for (const auto& m : m_members)
        if (m->found)
            m->worker->order (yes ? workerorder::kYes : workerorder::kNo);
    return yes;
}

bool Fleet::ask (size_t waiting)
{
    const std::string question = waiting == 1 ? "Update the controller? [y/N] "
                                              : "Update these " + std::to_string (waiting) + " controllers? [y/N] ";
    std::FILE* to = m_report.style() == Report::Style::Json ? stderr : stdout;
    return askYes (question, to, [this] { return m_interrupted; });
}

void Fleet::waitForAll()
{
    pumpUntil ([this] {
        return std::all_of (m_members.begin(), m_members.end(), [] (const auto& m) { return m->worker->ended(); });
    }, kForever);
    for (const auto& m : m_members)
        if (! m->told)
            show ([&] { m_report.result (m->outcome()); });
}

// --- --watch ----------------------------------------------------------------

// Controllers are taken as they appear, up to --parallel at a time; one that
// has been handled is left alone while it stays plugged in. A plug-in is
// known by its place and the device number the bus gave it, so a controller
// swapped in at a place while others were being updated is a new one. The
// restart gives the handled controller a new number too: what is kept is the
// number it came back with.
int Fleet::watch()
{
    m_confirmed = true; // --watch comes with --yes
    const HidUtil::KeepManager oneManager; // across the polls
    m_report.warn ("waiting for controllers; Ctrl-C ends the watch after the controllers under way");
    std::set<HidUtil::Attached> handled;
    int status = kVerified;
    for (;;)
    {
        const auto ended = takeEnded();
        recordEnded (ended, handled, status);
        const bool ending = m_endAfterCurrent || m_interrupted;
        if (ending && m_members.empty())
            return status;
        if (! ending && (int) m_members.size() < m_options.parallel)
            startNewcomers (handled);
        pumpUntil ([this] {
            return std::any_of (m_members.begin(), m_members.end(), [] (const auto& m) { return m->worker->ended(); });
        }, kWatchPollMs);
    }
}

// Each ended worker's result shown if it told none, and its controller kept as
// handled as it is plugged in now. The watch's status is that of the last one
// not verified.
void Fleet::recordEnded (const std::vector<std::unique_ptr<Member>>& ended, std::set<HidUtil::Attached>& handled,
                         int& status)
{
    const auto attached = ended.empty() ? std::vector<HidUtil::Attached>()
                                        : HidUtil::attachedControllers (kQdxVemo4DeviceType);
    for (const auto& m : ended)
    {
        if (! m->told)
            show ([&] { m_report.result (m->outcome()); });
        for (const auto& now : attached)
            if (now.location == m->location)
                handled.insert (now);
        if (m->outcome().exitStatus != kVerified)
            status = m->outcome().exitStatus;
    }
}

void Fleet::startNewcomers (std::set<HidUtil::Attached>& handled)
{
    const auto attached = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    for (auto it = handled.begin(); it != handled.end();) // unplugged: forgotten
        it = std::find (attached.begin(), attached.end(), *it) == attached.end() ? handled.erase (it) : std::next (it);
    for (const auto& a : attached)
    {
        const bool underWay = std::any_of (m_members.begin(), m_members.end(),
                                           [&a] (const auto& m) { return m->location == a.location; });
        if ((int) m_members.size() < m_options.parallel && ! underWay && handled.count (a) == 0)
            start (a.location);
    }
}

std::vector<std::unique_ptr<Fleet::Member>> Fleet::takeEnded()
{
    std::vector<std::unique_ptr<Member>> ended;
    for (auto it = m_members.begin(); it != m_members.end();)
    {
        if ((*it)->worker->ended())
            ended.push_back (std::move (*it)), it = m_members.erase (it);
        else
            ++it;
    }
    return ended;
}

// --- Ctrl-C, SIGTERM, a closed terminal ---------------------------------------

// As for one controller: before the transfers everything stops at once; once
// they run, the first Ctrl-C warns and a second soon after stops them all; a
// closed terminal lets them finish. --watch also takes no further controller.
void Fleet::interrupt (Interrupt what)
{
    if (m_options.watch)
        m_endAfterCurrent = true;
    if (what == Interrupt::Hangup && transferring())
        return show ([&] { m_report.warn (terminal::goneTerminalWarning()); });
    if (transferring())
        return interruptTransfer (what);
    if (! m_options.watch || ! m_members.empty())
        stopAll();
}

bool Fleet::transferring() const
{
    return m_confirmed && std::any_of (m_members.begin(), m_members.end(), [] (const auto& m) { return m->found && ! m->told; });
}

void Fleet::interruptTransfer (Interrupt what)
{
    if (m_secondPress.confirms())
        return stopAll();
    const bool one = m_members.size() == 1;
    show ([&] {
        m_report.warn (std::string ("stopping now leaves ") + (one ? "the controller" : "the controllers")
                       + " needing the update again. " + SecondPress::howToStop (what == Interrupt::Terminate)
                       + (m_options.watch ? std::string ("; otherwise the watch ends after ")
                                                + (one ? "this controller." : "these controllers.")
                                          : "."));
    });
}

// A stopped worker sends nothing more, as the window's quit sequence: no
// end-of-update request.
void Fleet::stopAll()
{
    m_interrupted = true;
    for (const auto& m : m_members)
        if (! m->worker->ended())
            m->worker->order (workerorder::kStop);
}
