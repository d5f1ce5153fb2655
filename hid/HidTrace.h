#pragma once

#include "hid/TraceFormat.h"

#include <string>

// The recording layer: a HidPlatform table (hid/HidPlatform.h) put over the
// backend in place, whichever it is (Linux, Windows, the tests' in-process
// one), that passes every operation on unchanged and notes what the device
// link saw: the listing, each open and its result, each output report with
// its result, each input report, arrivals and removals. The engine adds the
// exchanges that waited in vain (timeout) and the program its outcome. The
// format is docs/trace-format.md (hid/TraceFormat.h).
//
// Nothing is written on the exchange's path: an event is stamped and queued
// under a short lock, and a thread of the recorder's own drains the queue
// every few milliseconds, into the --record file (gzip) and into the memory
// of the failure report (the last kReportExchanges exchanges and every
// other event), which writeFailureReport puts in the user's state folder.
//
// start and stop run on the message thread while no device link (HidUtil)
// exists, as hidReplacePlatform asks. The event functions below may be
// called from any thread, and do nothing while no recording runs.
namespace hidtrace
{
constexpr int kReportExchanges = 300;
constexpr int kReportsKept = 10;

struct Options
{
    std::string program;    // "qdxvemo4-update", "QDXVemo4UpdateProgram"
    std::string version;    // the program's
    std::string recordPath; // --record FILE; "" records for failure reports only
    std::string origin;     // a header line saying where the trace comes from; "" none
};

// False, with the reason, when the record file cannot be made; nothing is
// recorded then.
bool start (const Options& options, std::string& error);
// Everything queued written, the record file closed, the backend restored.
void stop();
bool running();

// A line of the device link's own diagnostics (what it also writes to
// standard error, e.g. why a write failed, the errno in words), kept in the
// trace as a "note" event. The home folder in it is written as "~".
void note (const std::string& line);
// An exchange waited its whole time for an answer.
void timeout();
// The update file validated for this run, for the header: its name (never
// its folder), version text, date stamp (CCYYMMDD) and CRC.
void updateFile (const std::string& name, const std::string& version, const std::string& date, unsigned crc);
// How the run ended: the status or error ID, and a word (verified,
// not-verified, complete, failed, interrupted, ...).
void outcome (int status, const std::string& word);

// Writes the failure report of this run: the last kReportExchanges
// exchanges and every other event, into the state folder, of which the
// newest kReportsKept reports are kept. path is set when it was written,
// error (what went wrong, once) otherwise; neither changes the run's outcome.
struct FailureReport
{
    std::string path;
    std::string error;
};
FailureReport writeFailureReport();

// The user's state folder for reports (defined in the platform's folder):
// $XDG_STATE_HOME/qdxvemo4, else ~/.local/state/qdxvemo4; on Windows
// %LOCALAPPDATA%\QDX-Vemo4.
std::string stateFolder();
} // namespace hidtrace
