#pragma once

#include "Report.h"

#include <string>

// One line a worker wrote (its --json output, Report.h), read back into the
// event it tells, so that the command can show it in its own style. A line
// that is no JSON is the worker's standard error, which shares the pipe: a
// warning, or the device link's word on a node it cannot open.
struct WorkerLine
{
    enum class Kind { Other, Found, Progress, Result, Text };
    Kind kind = Kind::Other;
    Found found;
    Progress progress;
    Result result;
};

WorkerLine readWorkerLine (const std::string& line);
