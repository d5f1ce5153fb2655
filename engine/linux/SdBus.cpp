/*
 * Loads libsystemd at run time and binds its sd-bus functions into one static SdBus table that
 * sdBus() hands out. A single mutex guards both the library name, which sdBusUseLibrary changes,
 * and the load itself, so sdBus() reloads only when the name differs from the one it last loaded.
 */
#include "engine/linux/SdBus.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace
{
constexpr const char* kLibsystemd = "libsystemd.so.0";

// Guards gSoname and the statics inside sdBus().
std::mutex gMutex;
std::string gSoname = kLibsystemd;

template <typename Function>
bool bind (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (library, name));
    return function != nullptr;
}

bool bindAll (void* library, SdBus& bus)
{
    // The && chain stops at the first missing symbol; earlier entries stay bound, but the table is
    // then never returned.
    return bind (library, "sd_bus_open_system", bus.openSystem)
        && bind (library, "sd_bus_set_method_call_timeout", bus.setMethodCallTimeout)
        && bind (library, "sd_bus_call_method", bus.callMethod)
        && bind (library, "sd_bus_message_read", bus.messageRead)
        && bind (library, "sd_bus_error_has_name", bus.errorHasName)
        && bind (library, "sd_bus_message_unref", bus.messageUnref)
        && bind (library, "sd_bus_error_free", bus.errorFree)
        && bind (library, "sd_bus_flush_close_unref", bus.flushCloseUnref);
}
} // namespace

const SdBus* sdBus()
{
    const std::lock_guard<std::mutex> lock (gMutex);
    static std::string loadedName; // empty until the first load: gSoname never is
    static SdBus bus {};
    static bool loaded = false;
    if (loadedName != gSoname)
    {
        loadedName = gSoname;
        // Never closed: a library unloaded while the process runs gains nothing.
        void* library = dlopen (gSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failure is remembered as well: later calls under the same name return nullptr without
        // calling dlopen again.
        loaded = library != nullptr && bindAll (library, bus);
    }
    return loaded ? &bus : nullptr;
}

void sdBusUseLibrary (const char* soname)
{
    const std::lock_guard<std::mutex> lock (gMutex);
    // Takes effect at the next sdBus() call.
    gSoname = soname != nullptr ? soname : kLibsystemd;
}
