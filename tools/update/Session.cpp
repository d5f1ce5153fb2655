#include "Session.h"

#include "ExitStatus.h"
#include "Question.h"
#include "Terminal.h"
#include "TraceRun.h"
#include "Worker.h"

#include "engine/MessagePump.h"
#include "hid/HidLocation.h"
#include "hid/HidUtil.h"
#include "hid/MakerIds.h"
#include "updfile/UpdFileDiscovery.h"
#include "updfile/UpdFileFormat.h"

#include <algorithm>

namespace
{
constexpr int kCheckTimeoutMs = 60000; // two exchanges of at most 10 s each, with room
constexpr int kLookAgainMs = 1000; // a restarted controller not heard of: list the bus again
using namespace exitstatus;

std::string nodeFailureText (int failure)
{
    return failure != 0 ? std::string ("no access: ") + hidResultText ((HidResult) failure) : std::string();
}

// --file's path, relative to where the command was started.
juce::File fileNamed (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Why a controller could not be asked, after the engine's device checks.
std::string queryFailureText (int status)
{
    const bool refused = status == ERR_REFUSED_1 || status == ERR_REFUSED_2 || status == ERR_REFUSED_3
                      || status == ERR_REFUSED_4;
    const std::string what = status == ERR_NO_RESPONSE ? "no answer" : refused ? "refused" : errorMeaning (status);
    return what + " (error ID " + errorIdText (status) + ")";
}
} // namespace

Session::Session (const UpdateOptions& options, Report& report) : m_options (options), m_report (report) {}

int Session::run()
{
    if (m_options.list)
        return list();
    if (m_options.worker)
        m_orders = std::make_unique<TypedLine>();
    return updateOne();
}

// --worker: what the command that runs this one says, as the message thread
// sees it come: the answer to the question, or "stop". Its end (it has gone)
// counts as a closed terminal.
void Session::takeOrders()
{
    if (m_orders == nullptr || ! m_orders->arrived())
        return;
    const std::string order = m_orders->text();
    // One reader of standard input at a time: the finished one lets go of it
    // (on Linux, of the descriptor's callback) before the next takes it.
    m_orders.reset();
    if (! order.empty())
        m_orders = std::make_unique<TypedLine>();
    if (order == workerorder::kStop)
        stopNow();
    else if (order.empty())
        interrupt (Interrupt::Hangup);
    else
        m_answer = order;
}

bool Session::pump (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick)
{
    return pumpUntil ([&] { return takeOrders(), done(); }, timeoutMs, tick);
}

// --- Ctrl-C, SIGTERM, a closed terminal ---------------------------------------

// SIGTERM counts as Ctrl-C. A hangup says the terminal has gone (a dropped SSH
// connection): nobody can be warned or press Ctrl-C a second time, so an
// update under way is finished and verified rather than cut off, which would
// leave the controller without a whole firmware (as far as the system lets
// it: Windows ends a console program seconds after its console closes);
// before it, the command stops.
// A worker's own signal during the transfer (its service stopped, the scope
// of the terminal it came from ended) does not cut it either: the command
// that runs it decides for all its controllers, and says "stop".
void Session::interrupt (Interrupt what)
{
    if (what == Interrupt::Hangup && (m_phase == Phase::Transfer || m_phase == Phase::Verifying))
        return m_report.warn (terminal::goneTerminalWarning());
    if (m_phase == Phase::Transfer && m_options.worker)
        return m_report.warn ("a signal during the transfer does not stop it: the command that runs this update decides");
    if (m_phase == Phase::Transfer)
        return interruptTransfer (what);
    stopNow();
}

// As the window's quit: the engine sends nothing more.
void Session::stopNow()
{
    m_interrupted = true;
    if (m_host != nullptr && m_phase != Phase::Verifying)
        m_host->stop();
}

// Stopping a transfer leaves the controller without a whole firmware: only a
// second Ctrl-C soon after the warning does it.
void Session::interruptTransfer (Interrupt what)
{
    if (m_secondPress.confirms())
        return stopNow();
    m_report.warn ("stopping now leaves the controller needing the update again. "
                   + SecondPress::howToStop (what == Interrupt::Terminate) + ".");
}

// --- --list -----------------------------------------------------------------

int Session::list()
{
    const auto attached = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    if (attached.empty())
        m_report.warn ("no controller attached");
    for (const auto& controller : attached)
    {
        if (m_interrupted)
            return kInterrupted;
        m_report.found (query (controller.location));
    }
    return 0;
}

// The engine's own mode and version queries, by a component bound to the
// controller at this location.
Found Session::query (const std::string& location)
{
    Found f;
    f.location = location;
    m_host = std::make_unique<UpdateHost> (location);
    m_phase = Phase::Checking;
    m_host->queryDevice();
    pump ([this] { return ! m_host->running(); }, kCheckTimeoutMs);
    const int status = m_host->status();
    if (status == UPD_IDLE)
        f.device = m_host->device();
    else if (status == ERR_NOT_CONNECTED)
        f.reason = "not found";
    else if (status == ERR_NO_ACCESS)
        f.reason = nodeFailureText (m_host->openFailure());
    else
    {
        f.errorId = status;
        f.reason = queryFailureText (status);
    }
    m_host.reset();
    m_phase = Phase::Idle;
    return f;
}

// --- one update -------------------------------------------------------------

int Session::updateOne()
{
    std::string location;
    if (! pickController (location))
        return kUsage;
    const Result r = updateAt (location);
    TraceRun::finish (r, m_report);
    m_report.result (r);
    return r.exitStatus;
}

// The named controller, or the only one attached. Several and none named:
// they are listed, none is touched.
bool Session::pickController (std::string& location)
{
    if (! m_options.device.empty())
    {
        if (hidLocationValid (m_options.device))
            return location = m_options.device, true;
        m_report.warn ("not a USB location: " + m_options.device + " (--list shows them, e.g. 1-2.3)");
        return false;
    }
    const auto attached = HidUtil::attachedControllers (kQdxVemo4DeviceType);
    if (attached.size() == 1)
        location = attached.front().location;
    if (attached.size() <= 1)
        return true; // none: the engine says so (no controller connected)
    for (const auto& controller : attached)
        m_report.found ({ controller.location, {}, {}, {}, "not asked: several controllers attached", 0, {}, {} });
    m_report.warn ("several controllers are attached: choose one with --device LOCATION");
    return false;
}

// The whole story of one controller: checks, confirmation, transfer, and the
// restart that shows whether the update took.
Result Session::updateAt (const std::string& location)
{
    const std::string& where = location;
    m_host = std::make_unique<UpdateHost> (location);
    if (! m_options.file.empty())
        m_host->useUpdFile (fileNamed (m_options.file));
    m_secondPress.disarm();
    Step step = checkDevice (where);
    std::unique_ptr<KeepAwake> awake; // from the update start to the end of verification
    if (step.next == Step::Next::CarryOn)
        awake = keepAwake();
    if (step.next == Step::Next::CarryOn)
        step = transfer (where);
    if (step.next == Step::Next::CarryOn)
        step = verify (location, m_host->file());
    if (awake != nullptr)
        step.result.keptAwake = awake->held();
    m_host.reset();
    m_phase = Phase::Idle;
    return step.result;
}

// A machine that sleeps in the middle of the transfer leaves the controller
// half-written; one that cannot be held awake is updated all the same.
std::unique_ptr<KeepAwake> Session::keepAwake()
{
    auto awake = std::make_unique<KeepAwake> ("qdxvemo4-update");
    if (! awake->held())
        m_report.warn ("the system did not agree to keep the machine awake: do not let it sleep until the update has ended");
    return awake;
}

Result Session::failure (const std::string& where, int status) const
{
    Result r { where, "failed", status, ofError (status), {}, {} };
    const int refused = m_host != nullptr ? m_host->openFailure() : 0;
    // The 0xE2x group: no usable controller. Say why the node was not opened.
    if ((status & 0xFF0) == 0xE20)
        r.detail = nodeFailureText (refused);
    // What to do about it, in the system's own words (hid/<platform>/).
    const std::string hint = refused != 0 ? hidAccountAccessHint ((HidResult) refused) : "";
    if (! hint.empty())
        r.detail += " (" + hint + ")";
    if (isFileError (status))
        r.detail = fileWhere();
    // Which of the signature's faults: the error ID alone does not say.
    if (status == ERR_FILE_SIGNATURE && m_host != nullptr)
        r.detail += ": " + updfile::signatureText (m_host->fileSignature());
    return r;
}

// The file a file error is about, or the folder searched when none was named:
// the error IDs alone do not say which copy or which folder to look at.
std::string Session::fileWhere() const
{
    if (! m_options.file.empty())
        return fileNamed (m_options.file).getFullPathName().toStdString();
    const juce::File chosen = updfile::pickUpdFile (updfile::updateFileDirectory());
    if (chosen != juce::File())
        return chosen.getFullPathName().toStdString();
    return "no qdxvemo4__vNNN.bin in " + updfile::updateFileDirectory().getFullPathName().toStdString();
}

// The window's main button at status 0: the file check, then the device
// checks on the update thread; then the question, unless --yes.
Session::Step Session::checkDevice (const std::string& where)
{
    m_phase = Phase::Checking;
    m_host->pressMainButton();
    pump ([this] { return m_host->status() != UPD_IDLE || m_interrupted; }, kCheckTimeoutMs);
    const int status = m_host->status();
    if (m_interrupted)
        return Result { where, "interrupted", 0, kInterrupted, {}, "nothing was written" };
    if (status != UPD_READY)
        return failure (where, status);
    const auto signature = m_host->fileSignature();
    m_report.found ({ where, m_host->device(), m_host->file(), m_host->updFile().getFullPathName().toStdString(), {}, 0,
                      signature.state == updfile::SignatureState::Valid ? "valid" : "not required", signature.keyId });
    if (m_options.leaveUpToDate && upToDate())
    {
        m_host->stop();
        return Result { where, "up to date", 0, kVerified, m_host->device(), {} };
    }
    return m_options.yes ? Step::carryOn() : confirm (where);
}

// Anything but yes leaves the controller as it was: the thread stops at
// status 1, before any request of the transfer.
Session::Step Session::confirm (const std::string& where)
{
    if (ask())
        return Step::carryOn();
    m_host->stop();
    if (m_interrupted)
        return Result { where, "interrupted", 0, kInterrupted, {}, "nothing was written" };
    const int now = m_host->status();
    return now == UPD_READY ? Result { where, "declined", 0, kDeclined, {}, "nothing was written" }
                            : failure (where, now);
}

bool Session::upToDate() const
{
    const auto device = m_host->device(), file = m_host->file();
    return device.date == file.date && device.version == file.version;
}

// "Update? [y/N]" on the terminal; a worker takes the answer from the
// command that runs it, which asked once for all.
bool Session::ask()
{
    m_phase = Phase::Asking;
    const auto giveUp = [this] { return m_interrupted || m_host->status() != UPD_READY; };
    if (m_options.worker)
        return pump ([&] { return ! m_answer.empty() || giveUp(); }, 24 * 3600 * 1000), m_answer == workerorder::kYes;
    std::FILE* to = m_report.style() == Report::Style::Json ? stderr : stdout;
    return askYes ("Update? [y/N] ", to, giveUp);
}

// The window's main button at status 1, then the transfer to its end.
Session::Step Session::transfer (const std::string& where)
{
    m_phase = Phase::Transfer;
    m_departuresBefore = m_host->departures();
    m_host->pressMainButton();
    Clock::time_point started {};
    double startedAt = 0.0;
    pump ([this] { return ! m_host->running(); }, 24 * 3600 * 1000,
               [&] {
                   if (isTransferStatus (m_host->status()))
                   {
                       if (started == Clock::time_point {})
                           started = Clock::now(), startedAt = m_host->progress();
                       showProgress (where, started, startedAt);
                   }
               });
    const int status = m_host->status();
    if (status == UPD_COMPLETE)
        return Step::carryOn();
    if (m_interrupted)
        return Result { where, "interrupted", 0, kInterrupted, {}, "the controller needs the update again" };
    return failure (where, status);
}

void Session::showProgress (const std::string& where, Clock::time_point started, double startedAt)
{
    const auto now = Clock::now();
    const auto position = m_host->position();
    if (! position.consistent || (m_report.style() == Report::Style::Terminal && now - m_lastBar < std::chrono::milliseconds (100)))
        return;
    m_lastBar = now;
    const double fraction = m_host->progress();
    const double elapsed = std::chrono::duration<double> (now - started).count();
    const double done = fraction - startedAt;
    const double left = done > 0.01 ? elapsed * (1.0 - fraction) / done : -1.0;
    m_report.progress ({ where, position.image, position.block, position.blocks, fraction, left });
}

// The controller restarts after the end-of-update request: it leaves the bus
// and comes back at the same location. A link bound to that location adopts
// it and asks it with the engine's queries. Right after the departure the
// old node can still be listed for a moment and be adopted: when the adopted
// node goes away during the questions, a fresh link waits and asks again.
// A quick restart can leave and come back within one batch of events: the
// departure is known by the link's count, not by catching it disconnected.
// The return is announced by an "add" event, which a busy machine can drop:
// a link that has heard nothing of it is replaced by a fresh one, which
// lists the bus again (adoptedSoon).
// True once a controller answered or refused, within the restart wait.
bool Session::askWhenBack (const std::string& location)
{
    const auto deadline = Clock::now() + std::chrono::seconds (m_options.restartWaitSeconds);
    auto remaining = [&deadline] { return msUntil (deadline); };
    const auto departed = [this] { return m_host->departures() != m_departuresBefore || ! m_host->connected(); };
    if (! pump ([&] { return departed() || m_interrupted; }, remaining()))
        return false; // it never left: it did not restart
    while (! m_interrupted && remaining() > 0)
    {
        m_host.reset(); // one device link at a time
        m_host = std::make_unique<UpdateHost> (location);
        if (! adoptedSoon (remaining))
            continue;
        if (m_interrupted)
            return false;
        m_host->queryDevice();
        pump ([this] { return ! m_host->running() || ! m_host->connected(); }, kCheckTimeoutMs);
        if (m_host->connected())
            return true;
        m_host->stop();
    }
    return false;
}

// The milliseconds left until the deadline; none once it has passed.
int Session::msUntil (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return (int) std::max<long long> (0, left);
}

// True once the link adopted the controller (or Ctrl-C). A link that has
// neither adopted nor been refused it within a second may have missed its
// "add": false, for a fresh one to look. One that was refused the node goes
// on waiting, for a "change" that lets it in, rather than try again each
// second.
bool Session::adoptedSoon (const std::function<int()>& remaining)
{
    const auto heard = [this] { return m_host->connected() || m_host->openFailure() != 0 || m_interrupted; };
    if (! pump (heard, std::min (remaining(), kLookAgainMs)))
        return false;
    return pump ([this] { return m_host->connected() || m_interrupted; }, remaining());
}

// Verified only when the controller came back and reports the file's version
// and date stamp.
Result Session::verify (const std::string& location, const Firmware& expected)
{
    m_phase = Phase::Verifying;
    const std::string& where = location;
    Result r { where, "not verified", 0, kNotVerified, {}, {} };
    const bool back = askWhenBack (location);
    if (m_interrupted)
        return { where, "interrupted", 0, kInterrupted, {}, "the update was sent; it was not verified" };
    if (! back && m_host->openFailure() != 0)
        return r.detail = "the controller came back, but " + nodeFailureText (m_host->openFailure()), r;
    if (! back)
        return r.detail = "the controller did not come back within " + std::to_string (m_options.restartWaitSeconds) + " s", r;
    if (m_host->status() != UPD_IDLE)
        return r.errorId = m_host->status(), r.detail = "the restarted controller could not be asked", r;
    r.found = m_host->device();
    if (r.found.date != expected.date || r.found.version != expected.version)
        return r.detail = "expected " + expected.version + " (" + updfile::dateStampText (expected.date) + ")", r;
    return { where, "verified", 0, kVerified, r.found, {} };
}
