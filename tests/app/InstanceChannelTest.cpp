#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/linux/InstanceChannel.h"

namespace
{
// A channel name of this test alone, so that neither a running application
// nor a parallel test hears it.
juce::String uniqueName()
{
    return "qdxtest-" + juce::String (::getpid()) + "-" + juce::Uuid().toString().substring (0, 8);
}

// Runs the message loop until `done` holds or two seconds have passed.
bool runUntil (const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// What a crashed run leaves: a socket file that nobody listens on.
void leaveStaleSocket (const juce::String& path)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (fd);
    ASSERT_TRUE (juce::File (path).exists());
}
} // namespace

TEST (InstanceChannel, SecondStartReachesTheListener)
{
    const auto name = uniqueName();
    EXPECT_FALSE (InstanceChannel::notifyRunning (name)); // nobody listens yet

    InstanceChannel channel (name);
    int notices = 0;
    ASSERT_TRUE (channel.listen ([&] { ++notices; }));

    EXPECT_TRUE (InstanceChannel::notifyRunning (name));
    EXPECT_TRUE (InstanceChannel::notifyRunning (name));
    EXPECT_TRUE (runUntil ([&] { return notices == 2; }));

    // A bare connection without the notice (a starting instance's probe) is no start.
    InstanceChannel other (name);
    EXPECT_FALSE (other.listen ([] {}));
    runUntil ([] { return false; });
    EXPECT_EQ (notices, 2);
}

TEST (InstanceChannel, SocketIsPrivateAndGoneAfterwards)
{
    const auto name = uniqueName();
    const juce::File socketFile (InstanceChannel::socketPath (name));
    {
        InstanceChannel channel (name);
        ASSERT_TRUE (channel.listen ([] {}));
        ASSERT_TRUE (socketFile.exists());

        struct stat info {};
        ASSERT_EQ (::stat (socketFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISSOCK (info.st_mode));
        EXPECT_EQ (info.st_mode & 0777, 0600u); // no other user can notify
    }
    EXPECT_FALSE (socketFile.exists());
    EXPECT_FALSE (InstanceChannel::notifyRunning (name));
}

TEST (InstanceChannel, StaleSocketFileIsReplaced)
{
    const auto name = uniqueName();
    leaveStaleSocket (InstanceChannel::socketPath (name));
    EXPECT_FALSE (InstanceChannel::notifyRunning (name));

    InstanceChannel channel (name);
    bool noticed = false;
    ASSERT_TRUE (channel.listen ([&] { noticed = true; }));
    EXPECT_TRUE (InstanceChannel::notifyRunning (name));
    EXPECT_TRUE (runUntil ([&] { return noticed; }));
}

// The runtime directory; without one, the user's private folder in /tmp,
// made for only the user to enter.
TEST (InstanceChannel, RuntimeDirectoryOrAPrivateFolderInTmp)
{
    const auto runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto path = InstanceChannel::socketPath ("abc");

    if (runtimeDir.isNotEmpty() && juce::File (runtimeDir).isDirectory())
    {
        EXPECT_EQ (path, runtimeDir + "/abc.sock");
        return;
    }
    const auto folder = "/tmp/qdxvemo4-" + juce::String ((int) ::getuid());
    EXPECT_EQ (path, folder + "/abc.sock");
    struct stat info {};
    ASSERT_EQ (::lstat (folder.toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (InstanceChannel, NotifyingAHungInstanceGivesUp)
{
    // An instance that listens but never accepts: once its queue is full, a
    // later start must give up instead of waiting for ever.
    const auto name = uniqueName();
    const auto path = InstanceChannel::socketPath (name);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (fd, 0), 0);

    bool gaveUp = false;
    for (int i = 0; i < 4 && ! gaveUp; ++i)
        gaveUp = ! InstanceChannel::notifyRunning (name);

    EXPECT_TRUE (gaveUp);
    ::close (fd);
    ::unlink (path.toRawUTF8());
}
