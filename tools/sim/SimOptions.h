#pragma once

#include "sim/Simulator.h"

#include <string>
#include <vector>

// The command line of qdxvemo4-sim.
struct SimOptions
{
    bool help = false;
    bool showVersion = false;  // the tool's own, not the flash's (version)
    bool hasDate = false;
    std::uint32_t date = 0;
    std::string version;
    std::string fromFile;
    std::string expectFile;
    int busy = 0;
    std::vector<sim::Fault> faults;
    bool unplugged = false;
    bool userAccess = false; // every user may open the node, as the udev rule gives it
    int plugAfterMs = -1;
    int restartDelayMs = 0;
    int frameUs = 0; // answers held to frame boundaries (VirtualBus::setFramePacing)
    std::string replayFile;   // --replay: the recorded controller instead of the simulated one
    bool replayFast = false;  // --replay-timing fast: no recorded pauses
    std::string traceAction;  // "show" or "check" (qdxvemo4-sim trace ACTION FILE)
    std::string traceFile;
    std::vector<std::string> command;
};

extern const char* const kSimUsage;

// False with a message in error when the command line is not valid.
bool parseSimOptions (int argc, char** argv, SimOptions& options, std::string& error);
