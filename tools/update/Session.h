#pragma once

#include "Interrupts.h"
#include "SecondPress.h"
#include "Report.h"
#include "Terminal.h"
#include "UpdateOptions.h"
#include "engine/KeepAwake.h"
#include "engine/UpdateHost.h"

#include <chrono>
#include <functional>
#include <memory>

// One run of qdxvemo4-update: a listing, or one controller's update (also as
// the worker of --all and --watch, Fleet.h).
// Everything runs on the message thread, which the session keeps dispatching
// while it waits; the engine's own update thread does the exchanges.
class Session
{
public:
    Session (const UpdateOptions& options, Report& report);

    int run(); // the exit status

    // One Ctrl-C, SIGTERM or hangup, on the message thread.
    void interrupt (Interrupt what);

private:
    enum class Phase { Idle, Checking, Asking, Transfer, Verifying };
    using Clock = std::chrono::steady_clock;

    // What one step of an update leads to: the next step, or the update's
    // end with its result (a Result given where a Step is wanted ends it).
    struct Step
    {
        enum class Next { CarryOn, End };
        Next next = Next::CarryOn;
        Result result;

        static Step carryOn() { return {}; }
        Step() = default;
        Step (Result r) : next (Next::End), result (std::move (r)) {}
    };

    int list();
    int updateOne();
    bool pickController (std::string& location);
    Found query (const std::string& location);

    Result updateAt (const std::string& location);
    std::unique_ptr<KeepAwake> keepAwake();
    Step checkDevice (const std::string& where);
    Step transfer (const std::string& where);
    Step confirm (const std::string& where);
    bool askWhenBack (const std::string& location);
    bool adoptedSoon (const std::function<int()>& remaining);
    static int msUntil (Clock::time_point deadline);
    Result verify (const std::string& location, const Firmware& expected);
    Result failure (const std::string& where, int status) const;
    std::string fileWhere() const;
    bool ask();
    bool upToDate() const;
    void showProgress (const std::string& where, Clock::time_point started, double startedAt);
    void interruptTransfer (Interrupt what);
    void stopNow();
    void takeOrders();
    bool pump (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick = {});

    const UpdateOptions& m_options;
    Report& m_report;
    std::unique_ptr<UpdateHost> m_host;
    Phase m_phase = Phase::Idle;
    bool m_interrupted = false;     // stop now
    int m_departuresBefore = 0;     // the link's departure count when the transfer began
    SecondPress m_secondPress;      // a first Ctrl-C during the transfer only warns
    Clock::time_point m_lastBar;
    std::unique_ptr<TypedLine> m_orders; // --worker: the next line from the command that runs it
    std::string m_answer;                // --worker: its answer to the question
};
