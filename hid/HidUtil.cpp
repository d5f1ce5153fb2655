#include "hid/HidUtil.h"

#include "hid/HidEnum.h"
#include "hid/HidTrace.h"
#include "hid/HidLocation.h"
#include "hid/MakerIds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

HidUtil* HidUtil::m_pinstance = nullptr;
const int HidUtil::HidDeviceType[2] = { 0, kQdxVemo4ProductId };

namespace
{
constexpr std::size_t kReportBufSize = kHidReportSize;

// Which node, why, and what the user can do about it.
void tellRefusal (HidDeviceRef device, HidResult why)
{
    char line[512];
    std::snprintf (line, sizeof line, "HidUtil: cannot open the controller's node %s: %s. %s",
                   hidPlatform().getNodePath (device), hidResultText (why), hidAccessHint (why));
    std::fprintf (stderr, "%s\n", line);
    hidtrace::note (line);
}

// A send counted in and out. The count goes down in a destructor, which also
// runs when the sending thread is cancelled in the middle of its write (the
// cancellation unwinds the thread's stack), so no send leaves it up.
class CountedSend
{
public:
    explicit CountedSend (std::atomic<int>& count) : m_count (count) { m_count.fetch_add (1); }
    ~CountedSend() { m_count.fetch_sub (1); }
    CountedSend (const CountedSend&) = delete;
    CountedSend& operator= (const CountedSend&) = delete;

private:
    std::atomic<int>& m_count;
};
} // namespace

HidUtil::HidUtil() : m_pReportBuf (new unsigned char[kReportBufSize]) {}

HidUtil::~HidUtil()
{
    finalize();
    delete[] m_pReportBuf;
    releaseManagerIfUnused();
}

int HidUtil::s_managerKeepers = 0;

// The manager goes with the last registered object; a newer instance that is
// still registered, or a KeepManager, keeps it.
void HidUtil::releaseManagerIfUnused()
{
    if (m_pinstance == nullptr && s_managerKeepers == 0 && gIOHIDManagerRef != nullptr)
    {
        hidPlatform().releaseManager (gIOHIDManagerRef);
        gIOHIDManagerRef = nullptr;
    }
}

// Scheduled at once, with nobody to tell: the system's notices of arrivals
// and departures are taken as they come (a departure forgets its device)
// rather than left to pile up unread between two listings.
HidUtil::KeepManager::KeepManager()
{
    ++s_managerKeepers;
    HIDMatchOnly (kMakerVendorId, HidDeviceType[kQdxVemo4DeviceType]);
    if (! HIDBuildDeviceList (0, 0) || gIOHIDManagerRef == nullptr)
        return;
    if (m_pinstance == nullptr)
        hidPlatform().registerDeviceMatchingCallback (gIOHIDManagerRef, nullptr, nullptr);
    hidPlatform().scheduleManager (gIOHIDManagerRef);
}

HidUtil::KeepManager::~KeepManager()
{
    --s_managerKeepers;
    releaseManagerIfUnused();
}

bool HidUtil::initialize (HidHandler* handler, int type)
{
    if (m_pinstance != nullptr)
        return false;
    m_pinstance = this;
    m_pHandler = handler;
    m_deviceType = type;
    if (type >= 0 && type <= 1)
        HIDMatchOnly (kMakerVendorId, HidDeviceType[type]);
    HIDBuildDeviceList (0, 0);
    return true;
}

bool HidUtil::isWantedController (HidDeviceRef device) const
{
    if (m_deviceType < 0 || m_deviceType > 1)
        return false;
    if (IOHIDDevice_GetVendorID (device) != kMakerVendorId)
        return false;
    if (IOHIDDevice_GetProductID (device) != HidDeviceType[m_deviceType])
        return false;
    return m_adoptLocation.empty() || hidDeviceLocation (device) == m_adoptLocation;
}

bool HidUtil::qdxvemo4Matching (HidDeviceRef device)
{
    if (m_pDevice.load() != nullptr || ! isWantedController (device))
        return false;
    // No retry on EACCES: udev announces a device to our monitor (group
    // "udev") only once its rules have granted their permissions, and that
    // arrival tries the open again.
    const HidResult opened = hidPlatform().openDevice (device);
    if (opened != kHidSuccess)
    {
        noteUnopened (device, opened);
        return false;
    }
    forgetUnopened (device);
    std::memset (m_pReportBuf, 0, kReportBufSize);
    m_reportLen = 0;
    m_pDevice.store (device);
    const HidPlatform& platform = hidPlatform();
    platform.registerRemovalCallback (device, Handle_IOHIDDeviceRemovalCallback, this);
    platform.registerInputReportCallback (device, m_pReportBuf, kReportBufSize,
                                          Handle_IOHIDDeviceIOHIDReportCallback, nullptr);
    platform.scheduleDevice (device);
    return true;
}

bool HidUtil::deviceMatching()
{
    if (m_pDevice.load() != nullptr)
        return true;
    bool adopted = false;
    for (HidDeviceRef device = HIDGetFirstDevice(); device != nullptr && ! adopted; device = HIDGetNextDevice (device))
        adopted = qdxvemo4Matching (device);
    if (! m_bScheduled && gIOHIDManagerRef != nullptr)
    {
        m_bScheduled = true;
        hidPlatform().registerDeviceMatchingCallback (gIOHIDManagerRef, Handle_DeviceMatchingCallback, m_pinstance);
        hidPlatform().scheduleManager (gIOHIDManagerRef);
    }
    return adopted;
}

std::vector<HidUtil::Attached> HidUtil::attachedControllers (int type)
{
    std::vector<Attached> attached;
    HidUtil lister;
    if (! lister.initialize (nullptr, type)) // builds the snapshot, opens nothing
        return attached;
    for (HidDeviceRef device = HIDGetFirstDevice(); device != nullptr; device = HIDGetNextDevice (device))
    {
        std::string location = hidDeviceLocation (device);
        if (lister.isWantedController (device) && ! location.empty())
            attached.push_back ({ std::move (location), hidDeviceNumber (device) });
    }
    // The snapshot's order packs ports into one digit each; the texts keep them.
    std::stable_sort (attached.begin(), attached.end(),
                      [] (const Attached& a, const Attached& b) { return hidLocationBefore (a.location, b.location); });
    return attached;
}

// Each hexadecimal digit of the version number reads as one decimal digit:
// 0x0123 gives 123. Bits above the low 16 all land in the thousands.
int HidUtil::deviceVersion()
{
    HidDeviceRef device = m_pDevice.load();
    if (device == nullptr)
        return 0;
    const long v = IOHIDDevice_GetVersionNumber (device);
    return static_cast<int> ((v / 4096) * 1000 + ((v % 4096) / 256) * 100 + ((v % 256) / 16) * 10 + (v % 16));
}

long HidUtil::deviceInput (unsigned char* pdata, unsigned long length, int)
{
    if (pdata == nullptr || length == 0)
    {
        std::fprintf (stderr, "deviceInput failed. pdata:%p length:%ld\r\n", static_cast<void*> (pdata),
                      static_cast<long> (length));
        return 0;
    }
    if (m_pDevice.load() == nullptr)
    {
        std::fprintf (stderr, "deviceInput failed. m_pDevice:%p\r\n", static_cast<void*> (nullptr));
        return 0;
    }
    const unsigned long count = std::min<unsigned long> (m_reportLen, length);
    std::memcpy (pdata, m_pReportBuf, count);
    return static_cast<long> (count);
}

// Announces the send before looking at the device, so that releaseDevice,
// which retracts the device before counting senders, either sees this send
// and waits for it or this send sees no device.
bool HidUtil::deviceOutput (unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0)
        return false;
    const CountedSend inside (m_sendersInside);
    HidDeviceRef device = m_pDevice.load();
    return device != nullptr && hidPlatform().setReport (device, data, length) == kHidSuccess;
}

// A send may wait for its transfer up to kHidLongestSendMs (a controller
// that does not take the report); a gone controller's fails at once.
void HidUtil::releaseDevice()
{
    HidDeviceRef device = m_pDevice.exchange (nullptr);
    if (device == nullptr)
        return;
    while (m_sendersInside.load() != 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    hidPlatform().closeDevice (device);
    std::memset (m_pReportBuf, 0, kReportBufSize);
    m_reportLen = 0;
}

// The owner tells "not connected" from "connected but not accessible" by
// this list. The removal of a node that was never opened still comes from
// udev, so it is watched to take the controller off the list.
// A node offered again with the same refusal (listed and announced at once,
// or a "change" that still does not let us in) is not told again.
void HidUtil::noteUnopened (HidDeviceRef device, HidResult why)
{
    const bool told = std::any_of (m_unopened.begin(), m_unopened.end(),
                                   [&] (const Unopened& u) { return u.device == device && u.why == why; });
    if (! told)
        tellRefusal (device, why);
    forgetUnopened (device); // tried again: the latest reason, at the end
    m_unopened.push_back ({ device, why });
    hidPlatform().registerRemovalCallback (device, Handle_UnopenedRemovalCallback, this);
}

void HidUtil::forgetUnopened (HidDeviceRef device)
{
    const auto found = std::find_if (m_unopened.begin(), m_unopened.end(),
                                     [device] (const Unopened& u) { return u.device == device; });
    if (found == m_unopened.end())
        return;
    m_unopened.erase (found);
    hidPlatform().registerRemovalCallback (device, nullptr, nullptr);
}

HidResult HidUtil::openFailure() const
{
    return m_unopened.empty() ? kHidSuccess : m_unopened.back().why;
}

void HidUtil::finalize()
{
    releaseDevice();
    for (const Unopened& u : m_unopened) // their records outlive us in the manager
        hidPlatform().registerRemovalCallback (u.device, nullptr, nullptr);
    m_unopened.clear();
    if (m_pinstance != this) // never registered, or finalised already
    {
        m_pHandler = nullptr;
        return;
    }
    HIDReleaseDeviceList();
    if (gIOHIDManagerRef != nullptr)
        hidPlatform().registerDeviceMatchingCallback (gIOHIDManagerRef, nullptr, nullptr);
    m_pinstance = nullptr;
    m_pHandler = nullptr;
}

void HidUtil::Handle_DeviceMatchingCallback (void* context, HidResult, void*, HidDeviceRef device)
{
    auto* util = static_cast<HidUtil*> (context);
    if (util != nullptr && util->qdxvemo4Matching (device) && util->m_pHandler != nullptr)
        util->m_pHandler->matchingCallBack();
}

void HidUtil::Handle_IOHIDDeviceRemovalCallback (void* context, HidResult, void* sender)
{
    auto* util = static_cast<HidUtil*> (context);
    if (util == nullptr || sender == nullptr || util->m_pDevice.load() == nullptr)
        return;
    util->releaseDevice();
    if (util->m_pHandler != nullptr)
        util->m_pHandler->removalCallBack();
}

void HidUtil::Handle_UnopenedRemovalCallback (void* context, HidResult, void* sender)
{
    if (auto* util = static_cast<HidUtil*> (context))
        util->forgetUnopened (static_cast<HidDeviceRef> (sender));
}

void HidUtil::Handle_IOHIDDeviceIOHIDReportCallback (void*, HidResult, void*, int, std::uint32_t, std::uint8_t*,
                                                     long reportLength)
{
    HidUtil* util = m_pinstance;
    if (util == nullptr)
        return;
    util->m_reportLen = std::min<std::uint32_t> (static_cast<std::uint32_t> (reportLength), kReportBufSize);
    if (util->m_pReportBuf[0] < 0xF0)
        return;
    if (util->m_pHandler != nullptr)
        util->m_pHandler->inputCallBack (0);
}
