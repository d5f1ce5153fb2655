#pragma once

#include "hid/MakerIds.h"
#include "sim/Simulator.h"

#include <functional>
#include <memory>
#include <string>

// Simulated controllers living in the test's own process, reached by the
// real device link through its platform seam (hid/HidPlatform.h) instead of
// an operating system: no kernel, no Wine HID stack, so the same suite runs
// on every platform the program is built for.
//
// It keeps the seam's rules as a backend must. Every notification (arrival,
// removal, input report) runs on the JUCE message thread, posted with
// MessageManager::callAsync. A report sent (setReport, from the update
// thread) goes to the controller's own thread, which hands it to the
// simulator and carries out the reaction: answers after the reaction's
// delay, in order; a departure (removal notification, the record gone from
// every listing, sends failing as to a gone device); a restart (a departure,
// then the controller back under a new device number, announced through the
// arrival notification). Each plug-in is a new device record, as a new
// hidraw node or device interface is; reports of an earlier open are never
// delivered to a later one.
//
// One bus at a time; it replaces the platform while it lives. The plugging
// calls run on the message thread. Destroy every device link (HidCtrl,
// MainComponent) before the bus.
// Where and as what a controller is plugged in.
struct InProcessPlace
{
    std::string location = "1-2"; // bus, dash, ports (HidLocation.h)
    int bcdDevice = 0x0100;
    int productId = kQdxVemo4ProductId;
};

class InProcessBus
{
public:
    InProcessBus();
    ~InProcessBus();

    InProcessBus (const InProcessBus&) = delete;
    InProcessBus& operator= (const InProcessBus&) = delete;

    // The simulator must outlive the bus. Returns the controller's id.
    int plugController (sim::Simulator& simulator, const InProcessPlace& place = {});
    // A HID device of another maker, listed beside the controllers and never
    // opened by the link. Reading its identity for a listing takes
    // identityMs on the message thread, as a system that asks each device
    // for its serial number does (a USB control transfer: a millisecond or
    // more, seconds for a device that misbehaves).
    void plugForeign (const InProcessPlace& place, int vendorId, int identityMs);

    void unplug (int id);    // the controller leaves; what it was about to answer is lost
    void plugAgain (int id); // back at the same place, under a new device number

    // How long a restarting controller stays away (0 unless set).
    void setRestartDelay (int ms);

    // Message thread: whether the controller is on the bus, and how often
    // it has come onto it (2 once it came back from one restart).
    bool isPlugged (int id) const;
    int plugCount (int id) const;

    // Runs fn with the controller's simulator while it handles no report.
    void withSimulator (int id, const std::function<void (sim::Simulator&)>& fn);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
