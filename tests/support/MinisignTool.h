#pragma once

#include <juce_core/juce_core.h>

// Keys and signatures made by the real minisign (Debian's package), as a
// maker makes them: the tests check what that tool writes, not what we think
// it writes.
namespace minisigntool
{
// Runs minisign with these arguments; its output on failure, "" on success.
inline juce::String run (const juce::StringArray& args)
{
    juce::ChildProcess p;
    juce::StringArray all ("minisign");
    all.addArray (args);
    if (! p.start (all))
        return "minisign could not be started (is it installed?)";
    const juce::String out = p.readAllProcessOutput();
    return p.waitForProcessToFinish (20000) && p.getExitCode() == 0 ? juce::String() : "minisign failed: " + out;
}

// NAME.pub and NAME.key in dir, the secret key without a password (-W).
inline juce::String makeKey (const juce::File& dir, const juce::String& name)
{
    return run ({ "-G", "-f", "-W", "-p", dir.getChildFile (name + ".pub").getFullPathName(), "-s",
                  dir.getChildFile (name + ".key").getFullPathName() });
}

// FILE.minisig beside the file, prehashed unless legacy (-l).
inline juce::String sign (const juce::File& secretKey, const juce::File& file, bool legacy = false)
{
    juce::StringArray args { "-S", "-s", secretKey.getFullPathName(), "-m", file.getFullPathName() };
    if (legacy)
        args.add ("-l");
    return run (args);
}
}
