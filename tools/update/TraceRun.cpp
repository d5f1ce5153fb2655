/*
 * Wraps one run in the hid trace: start opens it with the program's name, version and --record's
 * file, finish stores the outcome and a failure report, and the destructor stops it.
 */
#include "TraceRun.h"

#include "hid/HidTrace.h"

TraceRun::~TraceRun()
{
    hidtrace::stop();
}

bool TraceRun::start (const UpdateOptions& options, Report& report)
{
    std::string error;
    if (hidtrace::start ({ "qdxvemo4-update", QDX_VERSION, options.record, {} }, error))
        return true;
    report.warn (error);
    return false;
}

void TraceRun::finish (const Result& result, Report& report)
{
    hidtrace::outcome (result.errorId, result.outcome);
    if (result.errorId == 0 || ! hidtrace::running())
        return;
    const auto written = hidtrace::writeFailureReport();
    // Static across calls, so the missing-report warning is given at most once per process.
    static bool warned = false;
    if (! written.path.empty())
        report.failureReport (written.path);
    else if (! warned)
        warned = true, report.warn ("no failure report: " + written.error);
}
