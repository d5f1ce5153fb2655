#pragma once

#include "hid/HidPlatform.h"

#include <atomic>

// The platform in use (the in-process bus's) with an open that fails as the
// system would while a refusal is set: the user may not use the controller,
// or another program holds it. Make it after the bus and only while no
// device link is registered; the bus puts its own table back as it goes.
// Static: the device link may outlive the test's own members.
class RefusingOpen
{
public:
    RefusingOpen()
    {
        table() = hidPlatform();
        busOpen() = table().openDevice;
        table().openDevice = open;
        hidReplacePlatform (&table());
    }
    ~RefusingOpen() { refusal() = kHidSuccess; }

    RefusingOpen (const RefusingOpen&) = delete;
    RefusingOpen& operator= (const RefusingOpen&) = delete;

    void refuse (HidResult why) { refusal() = why; } // kHidSuccess lets it open again

private:
    static HidPlatform& table()
    {
        static HidPlatform t;
        return t;
    }
    static std::atomic<HidResult>& refusal()
    {
        static std::atomic<HidResult> r { kHidSuccess };
        return r;
    }
    static HidResult (*&busOpen()) (HidDeviceRef)
    {
        static HidResult (*f) (HidDeviceRef) = nullptr;
        return f;
    }
    static HidResult open (HidDeviceRef device)
    {
        const HidResult why = refusal().load();
        return why != kHidSuccess ? why : busOpen() (device);
    }
};
