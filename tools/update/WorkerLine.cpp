#include "WorkerLine.h"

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
    const juce::String digits = v["date"].toString().removeCharacters ("-");
    return { text (v["version"]), (std::uint32_t) std::strtoul (digits.toRawUTF8(), nullptr, 16), true };
}

// "0x0E33" back into 0xE33; 0 when absent.
int errorIdOf (const juce::var& v)
{
    return v.isVoid() ? 0 : (int) std::strtol (v.toString().toRawUTF8(), nullptr, 16);
}

void readFound (const juce::var& v, Found& f)
{
    f.location = text (v["location"]);
    f.device = firmwareOf (v["device"]);
    f.file = firmwareOf (v["file"]);
    f.filePath = text (v["path"]);
    f.reason = text (v["reason"]);
    f.errorId = errorIdOf (v["error_id"]);
}

void readProgress (const juce::var& v, Progress& p)
{
    p.location = text (v["location"]);
    p.image = (int) v["image"];
    p.block = (int) v["block"];
    p.blocks = (int) v["blocks"];
    p.fraction = (int) v["percent"] / 100.0;
    p.secondsLeft = v["seconds_left"].isVoid() ? -1.0 : (double) v["seconds_left"];
}

void readResult (const juce::var& v, Result& r)
{
    r.location = text (v["location"]);
    r.outcome = text (v["outcome"]);
    r.errorId = errorIdOf (v["error_id"]);
    r.exitStatus = (int) v["exit_status"];
    r.found = firmwareOf (v["firmware"]);
    r.detail = text (v["detail"]);
    if (v["kept_awake"].isBool())
        r.keptAwake = (bool) v["kept_awake"];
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
    const juce::String event = v["event"].toString();
    if (event == "found")
        w.kind = WorkerLine::Kind::Found, readFound (v, w.found);
    else if (event == "progress")
        w.kind = WorkerLine::Kind::Progress, readProgress (v, w.progress);
    else if (event == "result")
        w.kind = WorkerLine::Kind::Result, readResult (v, w.result);
    return w;
}
