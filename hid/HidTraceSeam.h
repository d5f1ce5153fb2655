#pragma once

#include "hid/HidPlatform.h"
#include "hid/TraceFormat.h"

// The recording layer's platform table (hid/HidTrace.h), internal to hid/.
namespace hidtrace
{
// Where the layer tells what the link saw: events as they happen, and each
// request before it is sent, its result once the send returned.
struct EventSink
{
    void (*event) (trace::Event event);
    long long (*request) (trace::Event event);
    void (*requestDone) (long long ticket, const char* result);
};

// The table that passes everything on to `over` and tells `sink` what the
// link saw. Set it in place with hidReplacePlatform.
const HidPlatform& recordingPlatform (const HidPlatform& over, const EventSink& sink);
// The backend under the layer, as given to recordingPlatform.
const HidPlatform* platformUnder();
} // namespace hidtrace
