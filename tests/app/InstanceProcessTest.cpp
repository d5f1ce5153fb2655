#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/linux/InstanceChannel.h"
#include "support/TempDir.h"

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

Finished runProbe (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command))
        return { "not started", 999 };

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return { output, child.getExitCode() };
}

Finished runProbe (const juce::String& name, int notices)
{
    return runProbe (juce::StringArray { QDX_INSTANCE_PROBE, name, juce::String (notices) });
}

// A start by another user, as the tests' ordinary users are made (no
// groups), with this runtime directory, or none.
juce::StringArray asUser (int uid, const juce::String& runtimeDir, const juce::String& name, int notices)
{
    const juce::String id (uid);
    return { "/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", "/usr/bin/env",
             runtimeDir.isEmpty() ? "--unset=XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR=" + runtimeDir,
             QDX_INSTANCE_PROBE, name, juce::String (notices) };
}

// A folder owned by the user, for only the user to enter.
juce::File privateFolderOf (int uid, const juce::File& folder)
{
    folder.createDirectory();
    ::chown (folder.getFullPathName().toRawUTF8(), (uid_t) uid, (gid_t) uid);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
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

// Two users at one machine, one with a runtime directory, the other without
// (the folder in /tmp): each has an instance of their own, and a second start
// hands over to that user's own instance, not to the other's, nor opens one
// more.
TEST (InstanceProcesses, EachUserHasAnInstanceOfTheirOwn)
{
    const auto name = uniqueName();
    const TempDir runtime;
    const auto runtimeDir = privateFolderOf (65533, runtime.file ("run")).getFullPathName();
    const struct
    {
        int uid;
        juce::String runtimeDir;
    } users[] = { { 65534, {} }, { 65533, runtimeDir } };

    juce::ChildProcess running[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (running[i].start (asUser (users[i].uid, users[i].runtimeDir, name, 1)));
        ASSERT_TRUE (readUntil (running[i], "listening\n").contains ("listening")) << "user " << users[i].uid;
    }
    for (int i = 0; i < 2; ++i)
    {
        const auto second = runProbe (asUser (users[i].uid, users[i].runtimeDir, name, 0));
        EXPECT_EQ (second.output, "handed over\n") << "user " << users[i].uid;
        EXPECT_EQ (second.exitCode, 3u);
    }
    for (auto& instance : running)
    {
        const auto rest = instance.readAllProcessOutput();
        ASSERT_TRUE (instance.waitForProcessToFinish (10000));
        EXPECT_EQ (instance.getExitCode(), 0u);
        EXPECT_EQ (rest, "another start\n") << "each heard its own user's second start";
    }
}

// The folder in /tmp is anyone's to make first: one that is not a private
// folder of the user's is not used, and the start goes on without a lock.
TEST (InstanceProcesses, FolderInTmpNotTheUsersOwnIsNotUsed)
{
    constexpr int uid = 65532;
    const juce::File folder ("/tmp/qdxvemo4-" + juce::String (uid));
    const TempDir elsewhere;
    const auto target = privateFolderOf (uid, elsewhere.file ("target"));
    const std::function<void()> made[] = {
        [&] { folder.createDirectory(); ::chmod (folder.getFullPathName().toRawUTF8(), 0777); }, // another user's
        [&] { privateFolderOf (uid, folder); ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }, // open to others
        [&] { target.createSymbolicLink (folder, true); }, // a link, wherever it leads
    };
    for (const auto& make : made)
    {
        make();
        const auto start = runProbe (asUser (uid, {}, uniqueName(), 0));
        EXPECT_EQ (start.output, "no lock\n");
        EXPECT_EQ (start.exitCode, 4u);
        ::unlink (folder.getFullPathName().toRawUTF8());
        folder.deleteRecursively();
    }
}

// XDG_RUNTIME_DIR is inherited (after "su" without "-l" it still names the
// first user's folder): a runtime directory that is not a private folder of
// the user's is passed over for the user's folder in /tmp, where the start
// listens and holds the lock, so that a second start hands over to it.
TEST (InstanceProcesses, RuntimeDirectoryNotTheUsersOwnIsNotUsed)
{
    constexpr int uid = 65534;
    const TempDir runtime;
    const struct
    {
        const char* what;
        juce::File folder;
        int mode;
    } cases[] = {
        { "another user's", privateFolderOf (65533, runtime.file ("other")), 0700 },
        { "open to others", privateFolderOf (uid, runtime.file ("open")), 0755 },
    };
    for (const auto& c : cases)
    {
        ::chmod (c.folder.getFullPathName().toRawUTF8(), (mode_t) c.mode);
        const auto name = uniqueName();
        const auto runtimeDir = c.folder.getFullPathName();
        juce::ChildProcess first;
        ASSERT_TRUE (first.start (asUser (uid, runtimeDir, name, 1)));
        ASSERT_TRUE (readUntil (first, "listening\n").contains ("listening")) << c.what;

        const juce::String inTmp ("/tmp/qdxvemo4-" + juce::String (uid) + "/" + name);
        EXPECT_TRUE (juce::File (inTmp + ".sock").exists()) << c.what;
        EXPECT_TRUE (juce::File (inTmp + ".lock").exists()) << c.what;
        EXPECT_FALSE (c.folder.getChildFile (name + ".lock").exists()) << c.what;

        const auto second = runProbe (asUser (uid, runtimeDir, name, 0));
        EXPECT_EQ (second.output, "handed over\n") << c.what << ": the lock is held";
        ASSERT_TRUE (first.waitForProcessToFinish (10000));
        EXPECT_EQ (first.getExitCode(), 0u) << c.what;
    }
}
