#pragma once

#include <string>

// The command line of qdxvemo4-update.
struct UpdateOptions
{
    bool help = false;
    bool version = false;
    bool list = false;
    bool yes = false;
    bool json = false;
    bool plain = false; // --plain: lines only, nothing redrawn in place (screen readers, logs)
    bool watch = false;
    bool all = false;   // --all: every attached controller at once
    int parallel = 1;   // --parallel: --watch updates up to this many at once
    // Not for people: one controller's update run by --all or --watch in a
    // process of its own (Worker.h), JSON out, orders in on standard input.
    bool worker = false;
    bool leaveUpToDate = false; // a controller that holds the file's firmware is left alone (--watch)
    std::string file;   // --file: the update file; otherwise the one beside the executable
    std::string device; // --device: the controller's USB location, e.g. 1-2.3
    std::string record; // --record: the trace of the whole run goes there (docs/trace-format.md)
    int restartWaitSeconds = 30;
};

constexpr int kMostParallel = 16;

// The usage lines, printed after a usage error; --help prints the help after them.
extern const char* const kUpdateSynopsis;
// Ends with the heading of the platform's own paragraph (Interrupts::help).
extern const char* const kUpdateHelp;

// False with a message in error when the command line is not valid.
bool parseUpdateOptions (int argc, char** argv, UpdateOptions& options, std::string& error);
