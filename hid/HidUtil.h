#pragma once

#include "hid/HidHandler.h"
#include "hid/HidPlatform.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// The link to the one controller: finds it among all HID devices by the
// maker's vendor ID and the product ID of HidDeviceType[type], adopts exactly
// one, and passes its arrival, removal and accepted input reports (first byte
// 0xF0 or above) to a HidHandler. One instance at a time is registered in
// m_pinstance.
//
// Everything runs on the message thread except deviceOutput, which the update
// thread calls; a removal running meanwhile waits for the send to leave.
class HidUtil
{
public:
    static HidUtil* m_pinstance;
    static const int HidDeviceType[2];

    HidUtil();
    virtual ~HidUtil();

    HidUtil (const HidUtil&) = delete;
    HidUtil& operator= (const HidUtil&) = delete;

    bool initialize (HidHandler* handler, int type); // false when another instance is registered
    bool deviceMatching();                           // initial scan; arms the arrival notification
    bool qdxvemo4Matching (HidDeviceRef device);     // true when this device was adopted now
    int deviceVersion();                             // bcdDevice digits read as decimal; 0 without a device
    long deviceInput (unsigned char* pdata, unsigned long length, int);
    bool deviceOutput (unsigned char* data, unsigned long length);
    void finalize();

    // Adopts only the controller at this USB location (hidDeviceLocation,
    // "1-2.3"), on the initial scan and on arrivals alike; "" adopts the
    // first found. Set before deviceMatching.
    void adoptOnlyAt (const std::string& location) { m_adoptLocation = location; }
    // Why a matching controller that is still plugged in could not be opened
    // (the latest one refused); kHidSuccess when there is none.
    HidResult openFailure() const;
    // An attached controller: where, and which plug-in there (hidDeviceNumber).
    struct Attached
    {
        std::string location;
        long deviceNumber = 0;
        bool operator< (const Attached& o) const { return std::tie (location, deviceNumber) < std::tie (o.location, o.deviceNumber); }
        bool operator== (const Attached& o) const { return location == o.location && deviceNumber == o.deviceNumber; }
    };
    // The attached controllers of this type, in bus order. Needs no
    // registered instance: it looks through a manager of its own.
    static std::vector<Attached> attachedControllers (int type);

    // While one lives, the process-wide manager outlives each listing and
    // each link instead of going with the last of them: a program that lists
    // the bus again and again (--watch, four times a second) keeps one
    // manager, which hears every arrival and departure between two listings
    // and knows the devices it has already read. Message thread.
    class KeepManager
    {
    public:
        KeepManager();
        ~KeepManager();
        KeepManager (const KeepManager&) = delete;
        KeepManager& operator= (const KeepManager&) = delete;
    };

    static void Handle_DeviceMatchingCallback (void* context, HidResult result, void* sender, HidDeviceRef device);
    static void Handle_IOHIDDeviceRemovalCallback (void* context, HidResult result, void* sender);
    static void Handle_IOHIDDeviceIOHIDReportCallback (void* context, HidResult result, void* sender, int type,
                                                       std::uint32_t reportID, std::uint8_t* report,
                                                       long reportLength);

private:
    static int s_managerKeepers; // KeepManager objects alive
    static void releaseManagerIfUnused();
    void releaseDevice();
    void noteUnopened (HidDeviceRef device, HidResult why);
    void forgetUnopened (HidDeviceRef device);
    static void Handle_UnopenedRemovalCallback (void* context, HidResult result, void* sender);
    bool isWantedController (HidDeviceRef device) const;

    HidHandler* m_pHandler = nullptr;
    int m_deviceType = 0;
    // Written on the message thread, read by deviceOutput on the update thread.
    std::atomic<HidDeviceRef> m_pDevice { nullptr };
    unsigned char* m_pReportBuf = nullptr;
    std::uint32_t m_reportLen = 0;
    bool m_bScheduled = false;
    std::atomic<int> m_sendersInside { 0 };
    // Controllers found whose node could not be opened, and why, until they
    // leave or are adopted after all. Message thread only.
    struct Unopened
    {
        HidDeviceRef device;
        HidResult why;
    };
    std::vector<Unopened> m_unopened;
    std::string m_adoptLocation;
};
