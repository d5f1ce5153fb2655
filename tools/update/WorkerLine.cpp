/*
 * Parses one line of a worker's output with JUCE's JSON reader and fills the Found, Progress or
 * Result member chosen by its event field. Fields absent from the object read as empty text, zero
 * or, for seconds left, -1, and hex strings become error IDs and date stamps. A line that is not a
 * JSON object is Text, or Other when empty, and an object with an unknown event stays Other.
 */
#include "WorkerLine.h"

#include "JsonNames.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
std::string text (const juce::var& v) { return v.isVoid() ? std::string() : v.toString().toStdString(); }

// "2026-12-12" back into the BCD date stamp 0x20261212.
Firmware firmwareOf (const juce::var& v)
{
    if (! v.isObject())
        return {};
    // The dashes go and the digits are read as hex, so each decimal digit keeps a nibble of its
    // own.
    const juce::String digits = v[json::kDate].toString().removeCharacters ("-");
    return { text (v[json::kVersion]), (std::uint32_t) std::strtoul (digits.toRawUTF8(), nullptr, 16), true };
}

// "0x0E33" back into 0xE33; 0 when absent.
int errorIdOf (const juce::var& v)
{
    return v.isVoid() ? 0 : (int) std::strtol (v.toString().toRawUTF8(), nullptr, 16);
}

void readFound (const juce::var& v, Found& f)
{
    f.location = text (v[json::kLocation]);
    f.device = firmwareOf (v[json::kDevice]);
    f.file = firmwareOf (v[json::kFile]);
    f.filePath = text (v[json::kPath]);
    f.reason = text (v[json::kReason]);
    f.errorId = errorIdOf (v[json::kErrorId]);
    f.signature = text (v[json::kSignature]);
    f.signatureKeyId = text (v[json::kKeyId]);
}

void readProgress (const juce::var& v, Progress& p)
{
    p.location = text (v[json::kLocation]);
    p.image = (int) v[json::kImage];
    p.block = (int) v[json::kBlock];
    p.blocks = (int) v[json::kBlocks];
    // The whole percent is scaled to a fraction: 45 gives 0.45.
    p.fraction = (int) v[json::kPercent] / 100.0;
    p.secondsLeft = v[json::kSecondsLeft].isVoid() ? -1.0 : (double) v[json::kSecondsLeft];
}

void readResult (const juce::var& v, Result& r)
{
    r.location = text (v[json::kLocation]);
    r.outcome = text (v[json::kOutcome]);
    r.errorId = errorIdOf (v[json::kErrorId]);
    r.exitStatus = (int) v[json::kExitStatus];
    r.found = firmwareOf (v[json::kFirmware]);
    r.detail = text (v[json::kDetail]);
    r.failureReport = text (v[json::kReport]);
    // keptAwake is set only when the line carries a boolean, so otherwise the Result's own default
    // stands.
    if (v[json::kKeptAwake].isBool())
        r.keptAwake = (bool) v[json::kKeptAwake];
}
} // namespace

WorkerLine readWorkerLine (const std::string& line)
{
    WorkerLine w;
    juce::var v;
    if (juce::JSON::parse (juce::String (line), v).failed() || ! v.isObject())
    {
        w.kind = line.empty() ? WorkerLine::Kind::Other : WorkerLine::Kind::Text;
        return w;
    }
    const juce::String event = v[json::kEvent].toString();
    if (event == json::kFound)
        w.kind = WorkerLine::Kind::Found, readFound (v, w.found);
    else if (event == json::kProgress)
        w.kind = WorkerLine::Kind::Progress, readProgress (v, w.progress);
    else if (event == json::kResult)
        w.kind = WorkerLine::Kind::Result, readResult (v, w.result);
    return w;
}
