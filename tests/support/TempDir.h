#pragma once

#include <juce_core/juce_core.h>

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir
{
public:
    TempDir() : m_dir (juce::File::createTempFile ("qdxtest"))
    {
        m_dir.createDirectory();
    }
    ~TempDir() { m_dir.deleteRecursively(); }

    const juce::File& dir() const { return m_dir; }
    juce::File file (const juce::String& name) const { return m_dir.getChildFile (name); }

private:
    juce::File m_dir;
};
