/*
 * Starts and stops a recording by putting the recording table of HidTraceSeam over whichever
 * backend is in place, and passes the events that the engine and the program add to the recorder.
 * start publishes a TraceRecorder through an atomic pointer, and every event function loads that
 * pointer, so those functions do nothing while none is set. stop unpublishes the recorder,
 * destroys it and restores the table underneath. writeFailureReport gzips the recorder's report
 * text into a time-named file in the state folder and removes the older reports.
 */
#include "hid/HidTrace.h"

#include "hid/HidTraceSeam.h"
#include "hid/TraceRecorder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace hidtrace
{
namespace
{
// Set and cleared on the message thread while no device link exists; read
// by the event functions on any thread in between.
std::atomic<TraceRecorder*> gRecorder { nullptr };
std::unique_ptr<TraceRecorder> gOwned;
// Kept here because the sink lambda reaches the stream through this global.
std::unique_ptr<juce::FileOutputStream> gRecordFile;

void queue (trace::Event event)
{
    if (TraceRecorder* recorder = gRecorder.load())
        recorder->push (std::move (event));
}

long long queueRequest (trace::Event event)
{
    TraceRecorder* recorder = gRecorder.load();
    // Without a recorder the ticket is -1, and requestDone then finds no recorder either.
    return recorder != nullptr ? recorder->pushRequest (std::move (event)) : -1;
}

void requestDone (long long ticket, const char* result)
{
    if (TraceRecorder* recorder = gRecorder.load())
        recorder->complete (ticket, result);
}

juce::File fileAt (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

trace::Header headerFor (const Options& o)
{
    trace::Header header { { "program", o.program },
                           { "version", o.version },
                           { "system", juce::SystemStats::getOperatingSystemName().toStdString() },
                           { "recorded", juce::Time::getCurrentTime().toISO8601 (true).toStdString() } };
    if (! o.origin.empty())
        header.emplace_back ("origin", o.origin);
    return header;
}

// The record file, made empty now, so that a folder that cannot take it is
// known before anything is sent.
bool openRecordFile (const std::string& path, std::string& error)
{
    const juce::File file = fileAt (path);
    // JUCE's FileOutputStream appends to an existing file, so it is deleted first to start empty.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return error = "cannot write " + path + ": " + stream->getStatus().getErrorMessage().toStdString(), false;
    gRecordFile = std::move (stream);
    return true;
}

std::string withoutHome (std::string text)
{
    const std::string home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    // A home of "/" or "" is left alone, since replacing it would turn every slash, or nothing,
    // into "~".
    if (home.size() < 2)
        return text;
    for (auto at = text.find (home); at != std::string::npos; at = text.find (home, at + 1))
        text.replace (at, home.size(), "~");
    return text;
}

// failure-CCYYMMDD-HHMMSS-mmm-XXXX.trace.gz: in time order by name; the
// last part keeps two commands failing in the same millisecond apart.
juce::String reportName()
{
    const juce::Time now = juce::Time::getCurrentTime();
    // Shifted back by the local offset, because formatted prints local time: at +3600 s, 3,600,000
    // ms are taken off, so UTC is printed.
    const juce::Time utc (now.toMilliseconds() - (juce::int64) now.getUTCOffsetSeconds() * 1000);
    return utc.formatted ("failure-%Y%m%d-%H%M%S-") + juce::String (utc.getMilliseconds()).paddedLeft ('0', 3) + "-"
           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt (0x10000)).paddedLeft ('0', 4)
           + ".trace.gz";
}

void keepNewest (const juce::File& folder)
{
    auto reports = folder.findChildFiles (juce::File::findFiles, false, "failure-*.trace.gz");
    // The fixed-width UTC stamp in each name makes name order the same as time order.
    std::sort (reports.begin(), reports.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    // With 13 reports and 10 kept, indexes 0 to 2, the three oldest, are deleted.
    for (int i = 0; i + kReportsKept < reports.size(); ++i)
        reports.getReference (i).deleteFile();
}
} // namespace

bool start (const Options& options, std::string& error)
{
    if (gRecorder.load() != nullptr)
        return error = "already recording", false;
    TraceRecorder::Sink sink;
    if (! options.recordPath.empty())
    {
        if (! openRecordFile (options.recordPath, error))
            return false;
        // With no record path the sink stays empty, and the recorder keeps events for the failure
        // report only.
        sink = [] (const std::uint8_t* p, std::size_t n) { gRecordFile->write (p, n); };
    }
    gOwned = std::make_unique<TraceRecorder> (headerFor (options), std::move (sink));
    // The recorder is published before the table goes in, so the first event through the seam
    // finds it; the seam wraps whatever hidPlatform returns now, which may be a test's table.
    gRecorder.store (gOwned.get());
    hidReplacePlatform (&recordingPlatform (hidPlatform(), { queue, queueRequest, requestDone }));
    return true;
}

void stop()
{
    if (gRecorder.load() == nullptr)
        return;
    const HidPlatform* under = platformUnder();
    // Null brings back the system backend; any other table underneath, such as a test's, is put
    // back as it was.
    hidReplacePlatform (under == &hidSystemPlatform() ? nullptr : under);
    // The recorder is unpublished before it is destroyed.
    gRecorder.store (nullptr);
    gOwned.reset(); // drains what is queued and ends the gzip stream
    if (gRecordFile != nullptr)
        gRecordFile->flush();
    gRecordFile.reset();
}

bool running() { return gRecorder.load() != nullptr; }

void note (const std::string& line)
{
    // Checked before withoutHome, so no text is rewritten when nothing records.
    if (! running())
        return;
    trace::Event e;
    e.kind = trace::EventKind::Note;
    e.text = withoutHome (line);
    queue (std::move (e));
}

void timeout()
{
    trace::Event e;
    e.kind = trace::EventKind::Timeout;
    queue (std::move (e));
}

void updateFile (const std::string& name, const std::string& version, const std::string& date, unsigned crc)
{
    TraceRecorder* recorder = gRecorder.load();
    if (recorder == nullptr)
        return;
    recorder->setHeaderField ("file", name);
    recorder->setHeaderField ("file-version", version);
    recorder->setHeaderField ("file-date", date);
    // At least four uppercase hex digits: a CRC of 0x3f gives "0x003F".
    recorder->setHeaderField ("file-crc", "0x" + juce::String::toHexString ((int) crc).paddedLeft ('0', 4).toUpperCase().toStdString());
}

void outcome (int status, const std::string& word)
{
    trace::Event e;
    e.kind = trace::EventKind::Outcome;
    e.status = status;
    e.text = word;
    queue (std::move (e));
}

FailureReport writeFailureReport()
{
    TraceRecorder* recorder = gRecorder.load();
    if (recorder == nullptr)
        return { {}, "no recording runs" };
    const std::string folderPath = stateFolder();
    if (folderPath.empty())
        return { {}, "no state folder (LOCALAPPDATA is not set)" };
    const juce::File folder (juce::String::fromUTF8 (folderPath.c_str()));
    // Also succeeds when the folder already exists.
    if (! folder.createDirectory())
        return { {}, "cannot make the folder " + folderPath };
    const juce::File file = folder.getChildFile (reportName());
    const auto bytes = trace::gzip (recorder->reportText());
    if (! file.replaceWithData (bytes.data(), bytes.size()))
        return { {}, "cannot write in " + folderPath };
    // Pruned after writing, so the new report counts among the ten kept.
    keepNewest (folder);
    return { file.getFullPathName().toStdString(), {} };
}
} // namespace hidtrace
