/*
 * Writes the command's events (a controller found, transfer progress, each result and the summary)
 * either as text or as one JSON object per line, under the names of JsonNames.h. The style decides
 * the form. Terminal redraws one bar in place, Plain prints a line per tenth, and the other styles
 * print a line only when the block changes. A bar left on the line is ended before any other
 * output. Per-location maps remember the last progress written and are cleared by that
 * controller's result.
 */
#include "Report.h"

#include "JsonNames.h"
#include "Terminal.h"

#include "status/UpdStatus.h"
#include "updfile/UpdFileFormat.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace
{
// An empty var when the firmware is not known, so the property carries no version or date.
juce::var firmwareVar (const Firmware& f)
{
    if (! f.known)
        return {};
    // The var that wraps the object holds its reference count and frees it.
    auto* o = new juce::DynamicObject();
    o->setProperty (json::kVersion, juce::String (f.version));
    o->setProperty (json::kDate, juce::String (updfile::dateStampText (f.date)));
    return juce::var (o);
}

// Every JSON line starts with these two properties; the caller adds the rest and passes the object
// to writeJson().
juce::DynamicObject* event (const char* name, const std::string& location)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (json::kEvent, name);
    o->setProperty (json::kLocation, juce::String (location));
    return o;
}

std::string firmwareText (const Firmware& f)
{
    return f.known ? f.version + " (" + updfile::dateStampText (f.date) + ")" : "unknown";
}

std::string signatureText (const Found& f)
{
    // For example, "valid" with key ID ab12 gives "signed (key ID ab12)", and "not required" gives
    // "signature not required".
    return f.signature == "valid" ? "signed (key ID " + f.signatureKeyId + ")" : "signature " + f.signature;
}
} // namespace

std::string durationText (double seconds)
{
    // A negative value means there is no estimate yet.
    if (seconds < 0)
        return "--:--";
    // Rounded to whole seconds: 125.6 gives 126, shown as "2:06".
    const int s = (int) (seconds + 0.5);
    char text[32];
    std::snprintf (text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

std::string fitToColumns (const std::string& line, int columns)
{
    // A line as long as the terminal or longer is cut to columns - 1 characters, so 80 columns
    // keep 79 and the line never fills the last column. Zero or fewer columns means no width is
    // known, and the line is left whole.
    if (columns <= 0 || (int) line.size() < columns)
        return line;
    return line.substr (0, (size_t) columns - 1);
}

Report::Report (Style style, std::FILE* out) : m_style (style), m_out (out) {}

void Report::endProgressLine()
{
    // "\r" returns to the start of the line and "\033[K" erases to its end, so the next output
    // starts on a clean line.
    if (m_barShown)
        std::fputs ("\r\033[K", m_out), std::fflush (m_out);
    m_barShown = false;
}

void Report::warn (const std::string& text)
{
    endProgressLine();
    // Warnings go to stderr whatever m_out is.
    std::fprintf (stderr, "%s%s\n", kWarningPrefix, text.c_str());
}

void Report::writeJson (juce::DynamicObject* object)
{
    // true asks JUCE for the one-line form, so each event is exactly one line.
    std::fprintf (m_out, "%s\n", juce::JSON::toString (juce::var (object), true).toRawUTF8());
    std::fflush (m_out);
}

void Report::found (const Found& f)
{
    endProgressLine();
    if (json())
        return foundJson (f);
    // A reason is shown alone. Without a known file, the device's version and date are shown;
    // otherwise the controller line and the file line.
    if (! f.reason.empty())
        std::fprintf (m_out, "%s  %s\n", f.location.c_str(), f.reason.c_str());
    else if (! f.file.known)
        std::fprintf (m_out, "%s  version %s  date %s\n", f.location.c_str(), f.device.version.c_str(),
                      updfile::dateStampText (f.device.date).c_str());
    else
        foundWithFile (f);
    std::fflush (m_out);
}

// With --all every controller is checked against the same file: its line
// once, after the first controller's.
void Report::foundWithFile (const Found& f)
{
    std::fprintf (m_out, "Controller %s: firmware %s\n", f.location.c_str(), firmwareText (f.device).c_str());
    const std::string fileLine = "Update file " + f.filePath + ": firmware " + firmwareText (f.file) + ", "
                                 + signatureText (f);
    // For example, three controllers checked against one file print the file line once, after the
    // first; a different path, firmware or signature prints it again.
    if (fileLine != m_fileLine)
        std::fprintf (m_out, "%s\n", fileLine.c_str());
    m_fileLine = fileLine;
}

void Report::foundJson (const Found& f)
{
    auto* o = event (json::kFound, f.location);
    o->setProperty (json::kDevice, firmwareVar (f.device));
    if (f.file.known)
        o->setProperty (json::kFile, firmwareVar (f.file));
    if (! f.signature.empty())
        o->setProperty (json::kSignature, juce::String (f.signature));
    if (! f.signatureKeyId.empty())
        o->setProperty (json::kKeyId, juce::String (f.signatureKeyId));
    if (! f.filePath.empty())
        o->setProperty (json::kPath, juce::String (f.filePath));
    if (! f.reason.empty())
        o->setProperty (json::kReason, juce::String (f.reason));
    if (f.errorId != 0)
        o->setProperty (json::kErrorId, juce::String (errorIdText (f.errorId)));
    writeJson (o);
}

void Report::progress (const Progress& p)
{
    const std::string where = "image " + std::to_string (p.image) + "  block " + std::to_string (p.block) + "/"
                              + std::to_string (p.blocks);
    if (m_style == Style::Terminal)
        return progressBar (p, where);
    if (m_style == Style::Plain)
        return progressPlain (p, where);
    // One line per block and controller; a worker's at every percent, for
    // the progress lines of the command that runs it.
    const std::string step = m_style == Style::Worker ? where + std::to_string ((int) (p.fraction * 100.0)) : where;
    // For the Worker style, step also holds the percent, so a line goes out when either the block
    // or the percent changes. For JSON and the rest, it changes only with the block.
    if (step == m_lastBlock[p.location])
        return;
    m_lastBlock[p.location] = step;
    if (json())
        return progressJson (p);
    progressLine (p, (int) (p.fraction * 100.0), where);
}

// A line when the transfer passes 10 %, 20 % and so on, at the tenth passed
// (several passed at once give one line, of the last).
void Report::progressPlain (const Progress& p, const std::string& where)
{
    // 0.37 gives tenth 3 and a line at 30 %, and a later 0.39 gives 3 again and nothing. A new
    // location starts at 0 in the map, so nothing is written below 10 %.
    const int tenth = (int) (p.fraction * 10.0);
    if (tenth <= m_lastTenth[p.location])
        return;
    m_lastTenth[p.location] = tenth;
    progressLine (p, tenth * 10, where);
}

void Report::progressLine (const Progress& p, int percent, const std::string& where)
{
    std::fprintf (m_out, "%s  %3d%%  %s  %s left\n", p.location.c_str(), percent, where.c_str(),
                  durationText (p.secondsLeft).c_str());
    std::fflush (m_out);
}

// Redrawn in place: carriage return, the bar, and the rest of the line erased.
void Report::progressBar (const Progress& p, const std::string& where)
{
    // Thirty characters wide: a fraction of 0.5 gives 15 "#" and 15 "-".
    const int filled = (int) (p.fraction * 30.0);
    char line[160];
    std::snprintf (line, sizeof line, "[%s%s] %3d%%  %s  %s left", std::string ((size_t) filled, '#').c_str(),
                   std::string ((size_t) (30 - filled), '-').c_str(), (int) (p.fraction * 100.0), where.c_str(),
                   durationText (p.secondsLeft).c_str());
    // Cut to the terminal's width so the line does not wrap, since "\r" only returns along the
    // current row.
    std::fprintf (m_out, "\r%s\033[K", fitToColumns (line, terminal::outputColumns()).c_str());
    std::fflush (m_out);
    m_barShown = true;
}

void Report::progressJson (const Progress& p)
{
    auto* o = event (json::kProgress, p.location);
    o->setProperty (json::kImage, p.image);
    o->setProperty (json::kBlock, p.block);
    o->setProperty (json::kBlocks, p.blocks);
    o->setProperty (json::kPercent, (int) (p.fraction * 100.0));
    // No estimate is written as an empty var; otherwise it is rounded as durationText() does.
    o->setProperty (json::kSecondsLeft, p.secondsLeft < 0 ? juce::var() : juce::var ((int) (p.secondsLeft + 0.5)));
    writeJson (o);
}

void Report::result (const Result& told)
{
    Result r = told;
    // A result without its own report path takes the one held in m_failureReport. std::exchange
    // empties it, so that path goes with this one result only.
    if (r.failureReport.empty())
        r.failureReport = std::exchange (m_failureReport, {});
    endProgressLine();
    // The controller's progress memory is dropped, so a later transfer at the same location writes
    // its lines afresh.
    m_lastBlock.erase (r.location);
    m_lastTenth.erase (r.location);
    if (json())
        return resultJson (r);
    // An empty location shows as "-"; error, firmware, detail and report are appended only when
    // present.
    std::string line = (r.location.empty() ? std::string ("-") : r.location) + ": " + r.outcome;
    if (r.errorId != 0)
        line += ": error ID " + errorIdText (r.errorId) + " (" + errorMeaning (r.errorId) + ")";
    if (r.found.known)
        line += ": firmware " + firmwareText (r.found);
    if (! r.detail.empty())
        line += ": " + r.detail;
    if (! r.failureReport.empty())
        line += "; failure report: " + r.failureReport;
    std::fprintf (m_out, "%s\n", line.c_str());
    std::fflush (m_out);
}

void Report::resultJson (const Result& r)
{
    auto* o = event (json::kResult, r.location);
    o->setProperty (json::kOutcome, juce::String (r.outcome));
    if (r.errorId != 0)
        o->setProperty (json::kErrorId, juce::String (errorIdText (r.errorId)));
    o->setProperty (json::kExitStatus, r.exitStatus);
    o->setProperty (json::kFirmware, firmwareVar (r.found));
    if (! r.detail.empty())
        o->setProperty (json::kDetail, juce::String (r.detail));
    if (! r.failureReport.empty())
        o->setProperty (json::kReport, juce::String::fromUTF8 (r.failureReport.c_str()));
    if (r.keptAwake.has_value())
        o->setProperty (json::kKeptAwake, *r.keptAwake);
    writeJson (o);
}

void Report::summary (const std::vector<Result>& results, int exitStatus)
{
    endProgressLine();
    if (json())
        return summaryJson (results, exitStatus);
    size_t verified = 0;
    std::string each;
    for (const Result& r : results)
    {
        // Only exit status 0 counts as verified. Each result adds an indented line with its
        // location, outcome and any error ID.
        verified += r.exitStatus == 0;
        each += "\n  " + r.location + ": " + r.outcome + (r.errorId != 0 ? " (error ID " + errorIdText (r.errorId) + ")" : "");
    }
    // For example, two results with one failed give "Summary: 1 of 2 controllers updated and
    // verified" followed by the two indented lines.
    std::fprintf (m_out, "Summary: %zu of %zu controllers updated and verified%s\n", verified, results.size(), each.c_str());
    std::fflush (m_out);
}

void Report::summaryJson (const std::vector<Result>& results, int exitStatus)
{
    // The summary belongs to no single controller, so its location is empty.
    auto* o = event (json::kSummary, "");
    juce::Array<juce::var> controllers;
    for (const Result& r : results)
    {
        auto* c = new juce::DynamicObject();
        c->setProperty (json::kLocation, juce::String (r.location));
        c->setProperty (json::kOutcome, juce::String (r.outcome));
        if (r.errorId != 0)
            c->setProperty (json::kErrorId, juce::String (errorIdText (r.errorId)));
        c->setProperty (json::kExitStatus, r.exitStatus);
        controllers.add (juce::var (c));
    }
    o->setProperty (json::kControllers, controllers);
    // The command's status as the caller gives it, not recomputed from the results.
    o->setProperty (json::kExitStatus, exitStatus);
    writeJson (o);
}
