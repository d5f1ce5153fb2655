#pragma once

#include "engine/Firmware.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace juce { class DynamicObject; }

// What qdxvemo4-update tells: on a terminal a one-line progress bar, in a pipe
// one line per block, with --plain one line per 10 % (a terminal's screen
// reader reads each line once, and nothing is redrawn in place), with --json
// one JSON object per line (events "found", "progress", "result"). Results
// and findings go to standard output, warnings to standard error.

struct Found
{
    std::string location;
    Firmware device, file;
    std::string filePath;
    std::string reason; // why the controller could not be asked ("" when it was)
    int errorId = 0;
    // The file's signature once the file passed: "not required" (the build
    // holds no keys) or "valid", with the key ID that made it.
    std::string signature;
    std::string signatureKeyId;
};

struct Progress
{
    std::string location;
    int image = 0, block = 0, blocks = 0;
    double fraction = 0.0;
    double secondsLeft = -1.0; // unknown before the first block
};

struct Result
{
    std::string location;
    std::string outcome; // verified, not verified, up to date, failed, interrupted, declined, usage
    int errorId = 0;
    int exitStatus = 0;
    Firmware found;      // what the controller reported last
    std::string detail;
    std::string failureReport = {}; // the failure report's path, when one was written
    // Once the transfer began: whether the system kept the machine from
    // sleeping until the end of verification (KeepAwake.h).
    std::optional<bool> keptAwake = std::nullopt;
};

// The time left as m:ss, "--:--" while unknown.
std::string durationText (double seconds);

// A line redrawn in place, cut short of the terminal's width (0: unknown):
// a line the terminal wrapped would leave its first rows behind at each redraw.
std::string fitToColumns (const std::string& line, int columns);

class Report
{
public:
    // Worker: JSON lines for the command that runs this one as a worker
    // (Worker.h), with a progress line at every percent, not every block.
    enum class Style { Terminal, Lines, Plain, Json, Worker };
    explicit Report (Style style, std::FILE* out = stdout);

    void found (const Found& f);
    void progress (const Progress& p);
    void result (const Result& r);
    // The failure report written for the result that comes next, unless that
    // result names its own (a worker's, read back by the fleet): its path
    // goes with it (text and JSON).
    void failureReport (const std::string& path) { m_failureReport = path; }
    // The end of --all: each controller's outcome, in port order, and the
    // command's exit status.
    void summary (const std::vector<Result>& results, int exitStatus);
    // On standard error, after kWarningPrefix.
    void warn (const std::string& text);
    static constexpr char kWarningPrefix[] = "qdxvemo4-update: ";
    void endProgressLine(); // before anything else is written under a bar

    Style style() const { return m_style; }

private:
    bool json() const { return m_style == Style::Json || m_style == Style::Worker; }
    void writeJson (juce::DynamicObject* object); // takes it over
    void foundWithFile (const Found& f);
    void foundJson (const Found& f);
    void progressBar (const Progress& p, const std::string& where);
    void progressPlain (const Progress& p, const std::string& where);
    void progressLine (const Progress& p, int percent, const std::string& where);
    void progressJson (const Progress& p);
    void resultJson (const Result& r);
    void summaryJson (const std::vector<Result>& results, int exitStatus);

    Style m_style;
    std::FILE* m_out;
    bool m_barShown = false;
    std::map<std::string, std::string> m_lastBlock; // by location: the block a line was last written for
    std::map<std::string, int> m_lastTenth;         // by location, --plain: the tenth a line was last written for
    std::string m_fileLine;                          // the update file's line, once written
    std::string m_failureReport;                     // for the next result
};
