#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>

// The few sd-bus functions the keep-awake lock calls, loaded from libsystemd
// when first asked for rather than linked: a desktop without systemd's
// library (another init system, with or without elogind) must still start
// the updater, which then updates without holding the machine awake. The
// declarations come from libsystemd's own header; only the linking waits.
struct SdBus
{
    int (*openSystem) (sd_bus**);
    int (*setMethodCallTimeout) (sd_bus*, std::uint64_t);
    int (*callMethod) (sd_bus*, const char*, const char*, const char*, const char*, sd_bus_error*,
                       sd_bus_message**, const char*, ...);
    int (*messageRead) (sd_bus_message*, const char*, ...);
    int (*errorHasName) (const sd_bus_error*, const char*);
    sd_bus_message* (*messageUnref) (sd_bus_message*);
    void (*errorFree) (sd_bus_error*);
    sd_bus* (*flushCloseUnref) (sd_bus*);
};

// The functions, or nullptr where the library or one of them is missing.
// Loaded once per library name, and kept.
const SdBus* sdBus();

// The library sdBus() loads from now on (tests: a name that is nowhere);
// nullptr: libsystemd's own.
void sdBusUseLibrary (const char* soname);
