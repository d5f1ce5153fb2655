#pragma once

#include "engine/HeadlessRuntime.h"
#include "fuzz/EnginePlan.h"
#include "ui/MainComponent.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

// What the engine fuzz target keeps for the life of the process: JUCE's
// message manager on this (the message) thread, one virtual bus with one
// controller slot, and a valid update file in a folder of its own. Each run
// plugs the controller in afresh with its plan, lets a new main component
// update it through the real device link, and unplugs it again.
class EngineRig
{
public:
    EngineRig();

    struct Outcome
    {
        int status = 0;
        bool threadEnded = false;
        bool quietAfterEnd = true; // no request after the update thread ended
        int requests = 0;
    };
    // Leaves the main component alive when its thread did not end, so that
    // the caller can report the hang before anything is torn down.
    Outcome run (const fuzzplan::EnginePlan& plan);

private:
    void tearDown();
    void plugWith (const fuzzplan::EnginePlan& plan);
    int requestCount();
    void countLateRequests (Outcome& out);

    HeadlessRuntime m_juce;
    sim::VirtualBus m_bus;
    sim::Simulator m_device;
    TempDir m_folder;
    int m_id = -1;
    std::unique_ptr<MainComponent> m_mc;
};

// Error IDs and the completion value that an update run may end with.
bool isFinalEngineStatus (int status);
