#pragma once

#include "hid/TraceFormat.h"

#include <cstdio>
#include <string>

// qdxvemo4-sim trace show|check: a trace's exchanges in the simulator's own
// words, one line each (data pieces and polls folded per block), with the
// pauses, removals and the outcome; or whether the file is a whole trace.
void showTrace (std::FILE* out, const trace::Trace& t);
// The exit status: 0, or 1 with the problem (and its line) on standard error.
int runTraceCommand (const std::string& action, const std::string& path);
