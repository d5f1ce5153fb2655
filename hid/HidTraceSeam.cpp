// The recording layer's HidPlatform table: every operation passed on to the
// backend that was in place when the recording started, with what the link
// saw queued for the recorder (hid/HidTrace.h).
#include "hid/HidTraceSeam.h"

#include <map>
#include <memory>

namespace hidtrace
{
namespace
{
const HidPlatform* gInner = nullptr; // set before the table is put in place
EventSink gSink {};

const HidPlatform& inner() { return *gInner; }

void tell (trace::Event e)
{
    if (gSink.event != nullptr)
        gSink.event (std::move (e));
}

trace::Event eventAt (trace::EventKind kind, HidDeviceRef device)
{
    trace::Event e;
    e.kind = kind;
    e.location = device != nullptr ? inner().getLocation (device) : "";
    return e;
}

std::int32_t propertyOf (HidDeviceRef device, HidProperty property)
{
    std::int32_t value = 0;
    return inner().getProperty (device, property, value) ? value : 0;
}

// The notifications the link set, kept so that the layer's own can pass
// them on. Message thread only; one record per manager and device, reused
// for each registration (the backend keeps the latest only, as do we).
struct MatchHook
{
    HidDeviceMatchingCallback callback = nullptr;
    void* context = nullptr;
};
struct DeviceHooks
{
    HidRemovalCallback removal = nullptr;
    void* removalContext = nullptr;
    HidReportCallback report = nullptr;
    void* reportContext = nullptr;
};
std::map<HidManagerRef, std::unique_ptr<MatchHook>> gMatchHooks;
std::map<HidDeviceRef, std::unique_ptr<DeviceHooks>> gDeviceHooks;
std::vector<trace::Device> gLastListing;

DeviceHooks& hooksOf (HidDeviceRef device)
{
    auto& slot = gDeviceHooks[device];
    if (slot == nullptr)
        slot = std::make_unique<DeviceHooks>();
    return *slot;
}

void onArrival (void* context, HidResult result, void* sender, HidDeviceRef device)
{
    tell (eventAt (trace::EventKind::Arrive, device));
    const auto* hook = static_cast<MatchHook*> (context);
    if (hook->callback != nullptr)
        hook->callback (hook->context, result, sender, device);
}

void onRemoval (void* context, HidResult result, void* sender)
{
    tell (eventAt (trace::EventKind::Remove, static_cast<HidDeviceRef> (sender)));
    const auto* hooks = static_cast<DeviceHooks*> (context);
    if (hooks->removal != nullptr)
        hooks->removal (hooks->removalContext, result, sender);
}

void onReport (void* context, HidResult result, void* sender, int type, std::uint32_t reportID, std::uint8_t* report,
               long length)
{
    trace::Event e;
    e.kind = trace::EventKind::In;
    if (report != nullptr && length > 0)
        e.bytes.assign (report, report + length);
    tell (std::move (e));
    const auto* hooks = static_cast<DeviceHooks*> (context);
    if (hooks->report != nullptr)
        hooks->report (hooks->reportContext, result, sender, type, reportID, report, length);
}

// ---- the table ----

HidManagerRef createManager() { return inner().createManager(); }
HidResult openManager (HidManagerRef m) { return inner().openManager (m); }

void releaseManager (HidManagerRef m)
{
    inner().releaseManager (m);
    gMatchHooks.erase (m);
}

// Told when it differs from the listing told before.
HidDeviceSet copyDevices (HidManagerRef m)
{
    HidDeviceSet devices = inner().copyDevices (m);
    std::vector<trace::Device> listing;
    for (const auto& d : devices)
    {
        HidDeviceRef ref = d.get();
        listing.push_back ({ propertyOf (ref, HidProperty::VendorID), propertyOf (ref, HidProperty::ProductID),
                             propertyOf (ref, HidProperty::VersionNumber), inner().getLocation (ref) });
    }
    if (listing != gLastListing)
    {
        trace::Event e;
        e.kind = trace::EventKind::List;
        e.devices = listing;
        tell (std::move (e));
        gLastListing = std::move (listing);
    }
    return devices;
}

bool getProperty (HidDeviceRef d, HidProperty p, std::int32_t& v) { return inner().getProperty (d, p, v); }
const char* getNodePath (HidDeviceRef d) { return inner().getNodePath (d); }
const char* getLocation (HidDeviceRef d) { return inner().getLocation (d); }

void registerDeviceMatchingCallback (HidManagerRef m, HidDeviceMatchingCallback callback, void* context)
{
    if (callback == nullptr)
        return inner().registerDeviceMatchingCallback (m, nullptr, nullptr);
    auto& hook = gMatchHooks[m];
    if (hook == nullptr)
        hook = std::make_unique<MatchHook>();
    *hook = { callback, context };
    inner().registerDeviceMatchingCallback (m, onArrival, hook.get());
}

void scheduleManager (HidManagerRef m) { inner().scheduleManager (m); }

HidResult openDevice (HidDeviceRef device)
{
    const HidResult result = inner().openDevice (device);
    trace::Event e = eventAt (trace::EventKind::Open, device);
    e.result = trace::resultWord (result);
    tell (std::move (e));
    return result;
}

void registerRemovalCallback (HidDeviceRef device, HidRemovalCallback callback, void* context)
{
    if (callback == nullptr)
        return inner().registerRemovalCallback (device, nullptr, nullptr);
    DeviceHooks& hooks = hooksOf (device);
    hooks.removal = callback;
    hooks.removalContext = context;
    inner().registerRemovalCallback (device, onRemoval, &hooks);
}

void registerInputReportCallback (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                  HidReportCallback callback, void* context)
{
    if (callback == nullptr)
        return inner().registerInputReportCallback (device, buffer, size, nullptr, nullptr);
    DeviceHooks& hooks = hooksOf (device);
    hooks.report = callback;
    hooks.reportContext = context;
    trace::Event e = eventAt (trace::EventKind::Listen, device);
    e.count = (long long) size;
    tell (std::move (e));
    inner().registerInputReportCallback (device, buffer, size, onReport, &hooks);
}

void scheduleDevice (HidDeviceRef device) { inner().scheduleDevice (device); }

void closeDevice (HidDeviceRef device)
{
    tell (eventAt (trace::EventKind::Close, device));
    inner().closeDevice (device);
}

// The update thread's: the request is queued before it goes (its answer may
// come before the send returns), its result after; each costs a copy and a
// short lock, no system call.
HidResult setReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    trace::Event e;
    e.kind = trace::EventKind::Out;
    if (data != nullptr && length > 0)
        e.bytes.assign (data, data + length);
    const long long ticket = gSink.request != nullptr ? gSink.request (std::move (e)) : -1;
    const HidResult result = inner().setReport (device, data, length);
    if (gSink.requestDone != nullptr)
        gSink.requestDone (ticket, trace::resultWord (result));
    return result;
}

// The backend's narrowing to the maker's IDs passes through: recording
// runs always (for the failure report), so the listing must not open every
// device of the machine because of it.
void matchOnly (HidManagerRef manager, std::int32_t vendorId, std::int32_t productId)
{
    if (inner().matchOnly != nullptr)
        inner().matchOnly (manager, vendorId, productId);
}

const HidPlatform kRecordingPlatform {
    createManager,
    openManager,
    releaseManager,
    copyDevices,
    getProperty,
    getNodePath,
    getLocation,
    registerDeviceMatchingCallback,
    scheduleManager,
    openDevice,
    registerRemovalCallback,
    registerInputReportCallback,
    scheduleDevice,
    closeDevice,
    setReport,
    matchOnly,
};
} // namespace

const HidPlatform& recordingPlatform (const HidPlatform& over, const EventSink& sink)
{
    gInner = &over;
    gSink = sink;
    gLastListing.clear();
    return kRecordingPlatform;
}

const HidPlatform* platformUnder() { return gInner; }
} // namespace hidtrace
