#include <gtest/gtest.h>

#include <unistd.h>

#include "app/linux/InstanceChannel.h"

// Two real processes, started as the application starts: the first listens,
// later ones hand over to it and end.
namespace
{
juce::String uniqueName()
{
    return "qdxtest-proc-" + juce::String (::getpid()) + "-" + juce::Uuid().toString().substring (0, 8);
}

// Reads the child's output until it holds `line` or the child ends. One byte
// at a time: a larger read waits until it is filled or the child has ended.
juce::String readUntil (juce::ChildProcess& child, const juce::String& line)
{
    juce::MemoryOutputStream seen;
    char byte = 0;

    while (! seen.toString().contains (line) && child.readProcessOutput (&byte, 1) == 1)
        seen.writeByte (byte);

    return seen.toString();
}

struct Finished
{
    juce::String output;
    juce::uint32 exitCode;
};

Finished runProbe (const juce::String& name, int notices)
{
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { QDX_INSTANCE_PROBE, name, juce::String (notices) }))
        return { "not started", 999 };

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return { output, child.getExitCode() };
}
} // namespace

TEST (InstanceProcesses, SecondStartsHandOverToTheRunningOne)
{
    const auto name = uniqueName();
    juce::ChildProcess first;
    ASSERT_TRUE (first.start (juce::StringArray { QDX_INSTANCE_PROBE, name, "2" }));
    ASSERT_TRUE (readUntil (first, "listening\n").contains ("listening"));

    for (int i = 0; i < 2; ++i)
    {
        const auto second = runProbe (name, 0);
        EXPECT_EQ (second.output, "handed over\n");
        EXPECT_EQ (second.exitCode, 3u);
    }

    const auto rest = first.readAllProcessOutput();
    ASSERT_TRUE (first.waitForProcessToFinish (10000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (rest, "another start\nanother start\n");

    // The first run cleaned up: the next start becomes the running instance.
    const auto next = runProbe (name, 0);
    EXPECT_EQ (next.output, "listening\n");
    EXPECT_EQ (next.exitCode, 0u);
}

TEST (InstanceProcesses, StartAfterACrashListensAgain)
{
    const auto name = uniqueName();
    juce::ChildProcess crashing;
    ASSERT_TRUE (crashing.start (juce::StringArray { QDX_INSTANCE_PROBE, name, "1" }));
    ASSERT_TRUE (readUntil (crashing, "listening\n").contains ("listening"));
    ASSERT_TRUE (crashing.kill()); // SIGKILL: no chance to remove the socket file
    crashing.waitForProcessToFinish (5000);
    ASSERT_TRUE (juce::File (InstanceChannel::socketPath (name)).exists());

    juce::ChildProcess restarted;
    ASSERT_TRUE (restarted.start (juce::StringArray { QDX_INSTANCE_PROBE, name, "1" }));
    ASSERT_TRUE (readUntil (restarted, "listening\n").contains ("listening"));

    const auto second = runProbe (name, 0);
    EXPECT_EQ (second.output, "handed over\n");
    EXPECT_TRUE (restarted.waitForProcessToFinish (10000));
    EXPECT_EQ (restarted.getExitCode(), 0u);
}
