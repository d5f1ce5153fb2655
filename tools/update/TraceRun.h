#pragma once

#include "Report.h"
#include "UpdateOptions.h"

// The command's side of the recording layer (hid/HidTrace.h): one
// controller's run is always recorded for its failure report, and kept
// whole in --record's file when asked.
class TraceRun
{
public:
    TraceRun() = default;
    ~TraceRun(); // the record file complete
    TraceRun (const TraceRun&) = delete;
    TraceRun& operator= (const TraceRun&) = delete;

    // False, with the reason warned, when --record's file cannot be made.
    bool start (const UpdateOptions& options, Report& report);

    // The run's outcome into the trace; a run that ended on an error ID
    // leaves its failure report, whose path the report prints with the
    // result. A report that cannot be written is warned about once and
    // changes nothing else.
    static void finish (const Result& result, Report& report);
};
