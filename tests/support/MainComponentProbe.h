#pragma once

#include "ui/MainComponent.h"

// White-box access to MainComponent for the tests (it is the class's friend).
// One shared definition, so every suite sees the same class.
class MainComponentProbe
{
public:
    explicit MainComponentProbe (MainComponent& mc) : m (mc) {}

    StatusCell& status()               { return m.m_status; }
    juce::int32& updFileValid()        { return m.m_updFileValid; }
    juce::uint32& fileDate()           { return m.m_fileDate; }
    juce::String& fileVersion()        { return m.m_fileVersion; }
    UpdImage& image (int i)            { return m.m_updImage[i]; }
    void checkUpdFileIn (const juce::File& dir) { m.CheckUpdFileIn (dir); }

private:
    MainComponent& m;
};
