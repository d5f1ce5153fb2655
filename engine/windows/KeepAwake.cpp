#include "engine/KeepAwake.h"

#include <windows.h>

// The execution state of the thread that made the object: the system stays
// out of sleep while any thread requires it, and the state ends with a call
// of ES_CONTINUOUS alone or with the thread. The display may still go dark;
// the flash does not need it. Windows has no named holder for it: `who` is
// for systems that show one.

struct KeepAwake::Platform
{
    bool held = false;
};

KeepAwake::KeepAwake (const std::string&) : m_platform (std::make_unique<Platform>())
{
    m_platform->held = SetThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

KeepAwake::~KeepAwake()
{
    if (m_platform->held)
        SetThreadExecutionState (ES_CONTINUOUS);
}

bool KeepAwake::held() const
{
    return m_platform->held;
}
