// Arbitrary device answers against the update engine: each input becomes a
// simulated controller with a fault plan (see EnginePlan.h), which the real
// main component updates through the real device link on a faked kernel. The
// run must end by itself, with a status an update run can end with, and send
// nothing once its thread has ended; the sanitizers watch everything else.
#include "fuzz/EngineRig.h"
#include "sim/VirtualBus.h"

#include <cstdio>
#include <cstdlib>

namespace
{
EngineRig* rig = nullptr;

[[noreturn]] void fail (const char* what, const fuzzplan::EnginePlan& plan, const EngineRig::Outcome& out)
{
    std::fprintf (stderr, "engine fuzz: %s (status 0x%X, %d requests)\n%s\n", what, out.status, out.requests,
                  fuzzplan::describePlan (plan).c_str());
    std::abort();
}
}

extern "C" int LLVMFuzzerInitialize (int*, char*** argv)
{
    sim::VirtualBus::restartWithPreload (*argv, "fuzz_engine");
    rig = new EngineRig(); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto plan = fuzzplan::decodePlan (data, size);
    const auto out = rig->run (plan);
    if (std::getenv ("QDX_FUZZ_SHOW") != nullptr) // when replaying inputs by hand
        std::fprintf (stderr, "%s\nstatus 0x%X after %d requests\n", fuzzplan::describePlan (plan).c_str(),
                      out.status, out.requests);
    if (! out.threadEnded)
        fail ("the update thread did not end", plan, out);
    if (! isFinalEngineStatus (out.status))
        fail ("the run ended with a status no run may end with", plan, out);
    if (! out.quietAfterEnd)
        fail ("requests went out after the update thread ended", plan, out);
    return 0;
}
