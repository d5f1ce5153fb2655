#include "support/InProcessPlatform.h"

#include "hid/HidDeviceRecord.h"

#include "hid/HidPlatform.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Report = std::vector<std::uint8_t>;
struct Controller;

// One plug-in of a controller: what this platform's device references point
// at. A new one at every plug-in, as the system makes a new node.
struct Record : HidDeviceRecord, std::enable_shared_from_this<Record>
{
    std::shared_ptr<Controller> controller; // null for another maker's device
    std::string nodePath;
    int identityMs = 0; // what reading its identity for a listing takes

    // Read by setReport on the update thread and by the controller's thread.
    std::atomic<bool> present { true };
    std::atomic<bool> open { false };
    std::atomic<unsigned> session { 0 }; // which open this is

    // Message thread only.
    bool scheduled = false;
    std::deque<Report> inbox; // arrived before the device was scheduled
};

struct Request
{
    std::shared_ptr<Record> record;
    unsigned session;
    Report bytes;
};

// A simulated controller across its plug-ins, with the thread that plays it.
struct Controller : std::enable_shared_from_this<Controller>
{
    int id = 0;
    sim::Simulator* simulator = nullptr;
    InProcessPlace place;
    std::weak_ptr<InProcessBus::State> bus;
    const std::atomic<int>* restartDelayMs = nullptr;

    // Message thread only.
    std::shared_ptr<Record> current; // null while off the bus
    int plugs = 0;

    // The mutex guards the simulator, the requests and stopping.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> requests;
    bool stopping = false;
    std::thread thread;
};

struct Manager
{
    bool opened = false;
    bool scheduled = false;
    HidDeviceMatchingCallback callback = nullptr;
    void* context = nullptr;
    std::vector<std::weak_ptr<Record>> unheard; // arrivals before scheduleManager
    std::set<const Record*> identified;         // foreign devices read once already
    std::optional<std::pair<int, int>> only;    // vendor and product matched (matchOnly)
};

// The IDs a system names without asking the device (Windows' interface path).
bool matched (const Manager& manager, const Record& record)
{
    std::int32_t vendor = 0, product = 0;
    return ! manager.only.has_value()
        || (record.property (HidProperty::VendorID, vendor) && record.property (HidProperty::ProductID, product)
            && std::make_pair ((int) vendor, (int) product) == *manager.only);
}
} // namespace

struct InProcessBus::State : std::enable_shared_from_this<InProcessBus::State>
{
    std::vector<std::shared_ptr<Controller>> controllers; // indexed by id
    std::vector<std::shared_ptr<Record>> foreign;         // other makers' devices, never opened
    std::vector<Manager*> managers;
    std::atomic<int> restartDelayMs { 0 };
    int nextDeviceNumber = 2;
};

namespace
{
using State = InProcessBus::State;

State* gBus = nullptr; // the bus in place; message thread

// The system backend's HidDevice and HidManager are linked into the same
// program, so this platform cannot define records of those names: the
// seam's opaque references carry its own, converted here and only here.
HidDeviceRef refOf (Record* record) { return reinterpret_cast<HidDeviceRef> (record); }
Record* recordOf (HidDeviceRef device) { return reinterpret_cast<Record*> (device); }
HidManagerRef refOf (Manager* manager) { return reinterpret_cast<HidManagerRef> (manager); }
Manager* managerOf (HidManagerRef manager) { return reinterpret_cast<Manager*> (manager); }

// Runs fn on the message thread, unless the bus is gone by then.
void post (const std::weak_ptr<State>& bus, std::function<void (State&)> fn)
{
    juce::MessageManager::callAsync ([bus, fn = std::move (fn)] {
        if (auto state = bus.lock())
            fn (*state);
    });
}

bool registered (const State& bus, Manager* manager)
{
    return std::find (bus.managers.begin(), bus.managers.end(), manager) != bus.managers.end();
}

void tellArrival (Manager& manager, Record& record)
{
    if (manager.callback != nullptr && record.present.load() && matched (manager, record))
        manager.callback (manager.context, kHidSuccess, refOf (&manager), refOf (&record));
}

// A callback may release managers, so each is looked up again before its turn.
void announce (State& bus, const std::shared_ptr<Record>& record)
{
    const std::vector<Manager*> listening = bus.managers;
    for (Manager* manager : listening)
    {
        if (! registered (bus, manager) || ! manager->opened)
            continue;
        if (manager->scheduled)
            tellArrival (*manager, *record);
        else
            manager->unheard.push_back (record);
    }
}

void depart (const std::shared_ptr<Record>& record)
{
    record->present = false;
    if (record->controller->current == record)
        record->controller->current.reset();
    record->deliverRemoval (refOf (record.get()));
}

// Bus number in the top byte, then one hexadecimal digit per port, as the
// system backends pack LocationID for the snapshot's order.
std::int32_t packedLocation (const std::string& text)
{
    std::uint32_t packed = 0;
    std::uint32_t number = 0;
    int shift = 24;
    for (const char ch : text + ".")
    {
        if (ch >= '0' && ch <= '9')
        {
            number = number * 10 + static_cast<std::uint32_t> (ch - '0');
            continue;
        }
        packed |= (number & (shift == 24 ? 0xFFu : 0xFu)) << shift;
        number = 0;
        shift -= 4;
        if (shift < 0)
            break;
    }
    return static_cast<std::int32_t> (packed);
}

void plugIn (State& bus, Controller& c)
{
    auto record = std::make_shared<Record>();
    record->controller = c.shared_from_this();
    const int number = bus.nextDeviceNumber++;
    record->nodePath = "in-process controller " + std::to_string (c.id) + ", device " + std::to_string (number);
    record->location = c.place.location;
    record->properties = { kMakerVendorId, c.place.productId, c.place.bcdDevice, packedLocation (c.place.location),
                           number };
    c.current = record;
    ++c.plugs;
    post (bus.weak_from_this(), [record] (State& s) { announce (s, record); });
}

// The input notification for every report that came in, once scheduled.
// The callback may close the device, which ends the loop.
void drain (Record& record)
{
    while (record.scheduled && record.reportCallback != nullptr && ! record.inbox.empty())
    {
        const Report report = std::move (record.inbox.front());
        record.inbox.pop_front();
        const std::size_t n = std::min (report.size(), record.reportSize); // cut at the reader's size
        std::copy_n (report.begin(), n, record.reportBuffer);
        record.reportCallback (record.reportContext, kHidSuccess, refOf (&record), kHidReportTypeInput, 0,
                               record.reportBuffer, static_cast<long> (n));
    }
}

// Answers to an earlier open of the record are lost with it, as a closed
// handle's unread reports are.
void deliver (Record& record, unsigned session, const std::vector<Report>& answers)
{
    if (! record.open.load() || record.session.load() != session)
        return;
    record.inbox.insert (record.inbox.end(), answers.begin(), answers.end());
    drain (record);
}

// True when the wait ended early: the bus stops, or `until` holds.
template <typename Until>
bool interrupted (Controller& c, std::unique_lock<std::mutex>& lock, int ms, Until until)
{
    return c.wake.wait_for (lock, std::chrono::milliseconds (ms), [&] { return c.stopping || until(); });
}

// The controller leaves by itself: sends fail from now on, the link hears
// it on the message thread.
void leave (Controller& c, const std::shared_ptr<Record>& record)
{
    record->present = false;
    post (c.bus, [record] (State&) { depart (record); });
}

void carryOut (Controller& c, std::unique_lock<std::mutex>& lock, const Request& request,
               const sim::Simulator::Reaction& r)
{
    const Record& record = *request.record;
    if (r.delayMs > 0 && interrupted (c, lock, r.delayMs, [&record] { return ! record.present.load(); }))
        return;
    if (! r.leaveBefore && ! r.answers.empty())
        post (c.bus, [weak = std::weak_ptr<Record> (request.record), session = request.session, answers = r.answers] (State&) {
            if (auto target = weak.lock())
                deliver (*target, session, answers);
        });
    if (r.leaveBefore || r.leaveAfter || r.restart)
        leave (c, request.record);
    const int awayMs = r.restartDelayMs >= 0 ? r.restartDelayMs : c.restartDelayMs->load();
    if (r.restart && ! interrupted (c, lock, awayMs, [] { return false; }))
        post (c.bus, [id = c.id] (State& s) {
            if (s.controllers[(std::size_t) id]->current == nullptr) // not plugged in again meanwhile
                plugIn (s, *s.controllers[(std::size_t) id]);
        });
}

// The controller's own thread: one request at a time, in order, each with
// its reaction carried out before the next is looked at.
void serve (Controller& c)
{
    std::unique_lock<std::mutex> lock (c.mutex);
    for (;;)
    {
        c.wake.wait (lock, [&c] { return c.stopping || ! c.requests.empty(); });
        if (c.stopping)
            return;
        const Request request = std::move (c.requests.front());
        c.requests.pop_front();
        if (! request.record->present.load())
            continue; // sent before it left: nobody receives it
        const auto reaction = c.simulator->handle (request.bytes.data(), request.bytes.size());
        carryOut (c, lock, request, reaction);
    }
}

void stop (Controller& c)
{
    {
        std::lock_guard<std::mutex> lock (c.mutex);
        c.stopping = true;
        c.requests.clear();
    }
    c.wake.notify_all();
    c.thread.join();
    if (c.current != nullptr)
        c.current->present = false;
    c.current.reset(); // the record and the controller hold each other
}

// ---- the platform table ----

HidManagerRef createManager()
{
    if (gBus == nullptr)
        return nullptr;
    auto* manager = new Manager();
    gBus->managers.push_back (manager);
    return refOf (manager);
}

HidResult openManager (HidManagerRef manager)
{
    if (manager == nullptr)
        return kHidErrorBadArgument;
    managerOf (manager)->opened = true;
    return kHidSuccess;
}

void closeDevice (HidDeviceRef device);

// One manager serves the device link at a time (HidEnum keeps one for the
// process), so the devices it opened are the open ones.
void releaseManager (HidManagerRef ref)
{
    Manager* manager = managerOf (ref);
    if (manager == nullptr)
        return;
    if (gBus != nullptr)
    {
        gBus->managers.erase (std::remove (gBus->managers.begin(), gBus->managers.end(), manager), gBus->managers.end());
        for (const auto& c : gBus->controllers)
            if (c->current != nullptr && c->current->open.load())
                closeDevice (refOf (c->current.get()));
    }
    delete manager;
}

HidDeviceSet copyDevices (HidManagerRef manager)
{
    HidDeviceSet devices;
    if (manager == nullptr || gBus == nullptr)
        return devices;
    for (const auto& c : gBus->controllers)
        if (c->current != nullptr && c->current->present.load() && matched (*managerOf (manager), *c->current))
            devices.emplace_back (c->current, refOf (c->current.get())); // shares the record's ownership
    for (const auto& record : gBus->foreign)
    {
        if (! matched (*managerOf (manager), *record))
            continue;
        // The system asks a device new to the manager for its serial number
        // and place, as Windows' listing does, in the time the device takes
        // to answer; a manager keeps what it has read.
        if (managerOf (manager)->identified.insert (record.get()).second)
            std::this_thread::sleep_for (std::chrono::milliseconds (record->identityMs));
        devices.emplace_back (record, refOf (record.get()));
    }
    return devices;
}

bool getProperty (HidDeviceRef device, HidProperty property, std::int32_t& value)
{
    return device != nullptr && recordOf (device)->property (property, value);
}

const char* getNodePath (HidDeviceRef device) { return device != nullptr ? recordOf (device)->nodePath.c_str() : ""; }
const char* getLocation (HidDeviceRef device) { return device != nullptr ? recordOf (device)->location.c_str() : ""; }

void registerDeviceMatchingCallback (HidManagerRef ref, HidDeviceMatchingCallback callback, void* context)
{
    if (Manager* manager = managerOf (ref))
    {
        manager->callback = callback;
        manager->context = callback != nullptr ? context : nullptr;
    }
}

void scheduleManager (HidManagerRef ref)
{
    Manager* manager = managerOf (ref);
    if (manager == nullptr || gBus == nullptr || manager->scheduled)
        return;
    manager->scheduled = true;
    post (gBus->weak_from_this(), [manager] (State& s) {
        if (! registered (s, manager))
            return;
        const auto unheard = std::exchange (manager->unheard, {});
        for (const auto& weak : unheard)
            if (auto record = weak.lock())
                tellArrival (*manager, *record);
    });
}

HidResult openDevice (HidDeviceRef device)
{
    Record* record = recordOf (device);
    if (record == nullptr)
        return kHidErrorBadArgument;
    if (! record->present.load())
        return kHidErrorNoDevice;
    if (! record->open.load())
    {
        ++record->session;
        record->open = true;
    }
    return kHidSuccess;
}

void registerRemovalCallback (HidDeviceRef device, HidRemovalCallback callback, void* context)
{
    if (Record* record = recordOf (device))
        record->setRemovalCallback (callback, context);
}

void registerInputReportCallback (HidDeviceRef device, std::uint8_t* buffer, std::size_t size,
                                  HidReportCallback callback, void* context)
{
    if (Record* record = recordOf (device))
        record->setInputCallback (buffer, size, callback, context);
}

void scheduleDevice (HidDeviceRef device)
{
    Record* record = recordOf (device);
    if (record == nullptr || gBus == nullptr || ! record->open.load() || record->scheduled)
        return;
    record->scheduled = true;
    post (gBus->weak_from_this(), [weak = record->weak_from_this()] (State&) {
        if (auto target = weak.lock())
            drain (*target);
    });
}

void closeDevice (HidDeviceRef device)
{
    Record* record = recordOf (device);
    if (record == nullptr)
        return;
    record->open = false;
    record->scheduled = false;
    record->inbox.clear();
    registerRemovalCallback (device, nullptr, nullptr);
    registerInputReportCallback (device, nullptr, 0, nullptr, nullptr);
}

// Hands the report to the controller's thread, as a write hands it to the
// system, and returns at once.
HidResult setReport (HidDeviceRef device, const std::uint8_t* data, std::size_t length)
{
    Record* record = recordOf (device);
    if (record == nullptr || data == nullptr || length == 0)
        return kHidErrorBadArgument;
    if (! record->open.load() || ! record->present.load())
        return kHidErrorNoDevice;
    Controller& c = *record->controller;
    {
        std::lock_guard<std::mutex> lock (c.mutex);
        c.requests.push_back ({ record->shared_from_this(), record->session.load(), Report (data, data + length) });
    }
    c.wake.notify_all();
    return kHidSuccess;
}

void matchOnly (HidManagerRef ref, std::int32_t vendorId, std::int32_t productId)
{
    if (Manager* manager = managerOf (ref))
        manager->only = std::make_pair ((int) vendorId, (int) productId);
}

const HidPlatform kInProcessPlatform {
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

InProcessBus::InProcessBus() : m_state (std::make_shared<State>())
{
    jassert (gBus == nullptr); // one bus at a time
    gBus = m_state.get();
    hidReplacePlatform (&kInProcessPlatform);
}

InProcessBus::~InProcessBus()
{
    hidReplacePlatform (nullptr);
    gBus = nullptr;
    for (const auto& c : m_state->controllers)
        stop (*c);
    for (Manager* manager : m_state->managers) // left by a link that outlived the bus
        delete manager;
}

void InProcessBus::plugForeign (const InProcessPlace& place, int vendorId, int identityMs)
{
    auto record = std::make_shared<Record>();
    const int number = m_state->nextDeviceNumber++;
    record->nodePath = "in-process foreign device " + std::to_string (number);
    record->location = place.location;
    record->identityMs = identityMs;
    record->properties = { vendorId, place.productId, place.bcdDevice, packedLocation (place.location), number };
    m_state->foreign.push_back (record);
}

int InProcessBus::plugController (sim::Simulator& simulator, const InProcessPlace& place)
{
    auto c = std::make_shared<Controller>();
    c->id = static_cast<int> (m_state->controllers.size());
    c->simulator = &simulator;
    c->place = place;
    c->bus = m_state;
    c->restartDelayMs = &m_state->restartDelayMs;
    c->thread = std::thread ([raw = c.get()] { serve (*raw); });
    m_state->controllers.push_back (c);
    plugIn (*m_state, *c);
    return c->id;
}

// Off the bus at once for sends and listings; the link hears it on the
// message thread.
void InProcessBus::unplug (int id)
{
    Controller& c = *m_state->controllers.at (static_cast<std::size_t> (id));
    auto record = std::exchange (c.current, nullptr);
    if (record == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock (c.mutex);
        record->present = false; // also ends a reaction's delay: its answers are lost
    }
    c.wake.notify_all();
    post (m_state, [record] (State&) { depart (record); });
}

void InProcessBus::plugAgain (int id)
{
    Controller& c = *m_state->controllers.at (static_cast<std::size_t> (id));
    if (c.current == nullptr)
        plugIn (*m_state, c);
}

void InProcessBus::setRestartDelay (int ms)
{
    m_state->restartDelayMs = ms;
}

bool InProcessBus::isPlugged (int id) const
{
    const auto& record = m_state->controllers.at (static_cast<std::size_t> (id))->current;
    return record != nullptr && record->present.load();
}

int InProcessBus::plugCount (int id) const
{
    return m_state->controllers.at (static_cast<std::size_t> (id))->plugs;
}

void InProcessBus::withSimulator (int id, const std::function<void (sim::Simulator&)>& fn)
{
    Controller& c = *m_state->controllers.at (static_cast<std::size_t> (id));
    std::lock_guard<std::mutex> lock (c.mutex);
    fn (*c.simulator);
}
