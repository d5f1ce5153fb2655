// How long the command takes to list the attached controllers among other
// makers' HID devices: one controller and 30 foreign devices on the
// in-process platform (tests/support/InProcessPlatform.h), each foreign
// device taking 1 ms to give its identity as a USB control transfer does.
// Once as a single listing (a new manager each time, as --list and --all
// make it) and once as --watch lists, with one manager kept across polls.
#include "engine/HeadlessRuntime.h"
#include "hid/HidUtil.h"
#include "hid/MakerIds.h"
#include "sim/Simulator.h"
#include "support/InProcessPlatform.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
constexpr int kForeignDevices = 30;
constexpr int kIdentityMs = 1;
constexpr int kRounds = 40;

// The mean of one listing, in milliseconds; false when the controller was
// not among the attached.
bool meanListingMs (double& mean)
{
    bool found = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        found = found && HidUtil::attachedControllers (kQdxVemo4DeviceType).size() == 1;
    mean = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / kRounds;
    return found;
}
} // namespace

int main()
{
    HeadlessRuntime juceRuntime;
    InProcessBus bus;
    sim::Simulator controller;
    bus.plugController (controller, { "1-2" });
    for (int i = 0; i < kForeignDevices; ++i)
        bus.plugForeign ({ "1-" + std::to_string (i + 3), 0x0100, 0x4000 + i }, 0x046D, kIdentityMs);

    double single = 0.0, watched = 0.0;
    const bool singleFound = meanListingMs (single);
    bool watchedFound = false;
    {
        const HidUtil::KeepManager oneManager;
        watchedFound = meanListingMs (watched);
    }
    std::printf ("foreign devices:              %d (%d ms each to identify)\n", kForeignDevices, kIdentityMs);
    std::printf ("listing, new manager:         %10.1f us\n", single * 1000.0);
    std::printf ("listing, manager kept:        %10.1f us\n", watched * 1000.0);
    std::printf ("listing_us=%.1f watch_listing_us=%.1f\n", single * 1000.0, watched * 1000.0);
    return singleFound && watchedFound ? 0 : 1;
}
