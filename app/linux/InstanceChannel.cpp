#include "app/linux/InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// What a second start sends; anything else on the socket is ignored, so a
// bare connect (the liveness probe of a starting instance) does nothing.
constexpr char noticeByte = 'R';

// Starts rarely come together; more open connections than this are dropped.
constexpr int maxClients = 16;

bool makeAddress (const juce::String& path, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto utf8 = path.toStdString();

    if (utf8.empty() || utf8.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, utf8.c_str(), utf8.size() + 1);
    return true;
}

// A connected client socket, or -1 (errno kept from connect).
int connectTo (const juce::String& path)
{
    sockaddr_un address;
    if (! makeAddress (path, address))
        return -1;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;

    // A hung instance stops accepting, and once its backlog is full a plain
    // connect would wait forever; the send timeout bounds it on Unix sockets.
    const timeval timeout { 1, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        const int err = errno;
        ::close (fd);
        errno = err;
        return -1;
    }
    return fd;
}

// A socket file that refuses connections was left by a run that ended
// without cleaning up: nobody listens on it any more.
bool isStaleSocket (const juce::String& path)
{
    const int fd = connectTo (path);
    if (fd >= 0)
    {
        ::close (fd);
        return false;
    }
    return errno == ECONNREFUSED;
}

bool bindTo (int fd, const juce::String& path)
{
    sockaddr_un address;
    return makeAddress (path, address)
        && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
}
} // namespace

InstanceChannel::InstanceChannel (const juce::String& name)
    : m_path (socketPath (name))
{
}

InstanceChannel::~InstanceChannel()
{
    stop();
}

juce::String InstanceChannel::socketPath (const juce::String& name)
{
    const auto folder = userFolder();
    return folder.isNotEmpty() ? folder + "/" + name + ".sock" : juce::String();
}

juce::String InstanceChannel::userFolder()
{
    const auto runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtimeDir.isNotEmpty() && juce::File::isAbsolutePath (runtimeDir) && isPrivateFolderOfOurs (runtimeDir, false))
        return runtimeDir;

    return privateFolderInTmp();
}

// What the base-directory rules ask of the runtime directory, and what this
// code asks of its own folder in /tmp: a folder of this user's that nobody
// else may enter. The variable is inherited: after "su" without "-l" it still
// names the first user's folder, which this user cannot use (or, worse, one
// another user could read). A link is followed only where asked: the runtime
// directory may be reached through one, the folder in /tmp may not.
bool InstanceChannel::isPrivateFolderOfOurs (const juce::String& path, bool refuseLink)
{
    struct stat info {};
    const int found = refuseLink ? ::lstat (path.toRawUTF8(), &info) : ::stat (path.toRawUTF8(), &info);
    return found == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Without a runtime directory (su, some sessions started by hand), a folder
// of this user's in /tmp, as tmux keeps one: any user may make a name there
// first, so the folder is used only when it is a real folder of ours that
// nobody else may enter; otherwise there is none.
juce::String InstanceChannel::privateFolderInTmp()
{
    const auto path = "/tmp/qdxvemo4-" + juce::String ((int) ::getuid());
    if (::mkdir (path.toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return {};

    return isPrivateFolderOfOurs (path, true) ? path : juce::String();
}

bool InstanceChannel::notifyRunning (const juce::String& name)
{
    const int fd = connectTo (socketPath (name));
    if (fd < 0)
        return false;

    const bool sent = ::send (fd, &noticeByte, 1, MSG_NOSIGNAL) == 1;
    ::close (fd);
    return sent;
}

bool InstanceChannel::listen (std::function<void()> onAnotherStart)
{
    if (m_listenFd >= 0)
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    bool bound = bindTo (fd, m_path);
    if (! bound && errno == EADDRINUSE && isStaleSocket (m_path))
        bound = ::unlink (m_path.toRawUTF8()) == 0 && bindTo (fd, m_path);

    if (! bound || ::listen (fd, 8) != 0)
    {
        ::close (fd);
        return false;
    }

    ::chmod (m_path.toRawUTF8(), S_IRUSR | S_IWUSR); // only this user may notify
    m_listenFd = fd;
    m_onAnotherStart = std::move (onAnotherStart);
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { onListenerReady(); }, POLLIN);
    return true;
}

void InstanceChannel::onListenerReady()
{
    for (;;)
    {
        const int client = ::accept4 (m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return; // EAGAIN: all pending connections taken

        if (m_clients.size() >= maxClients)
        {
            ::close (client); // a flood of idle connections must not pile up
            continue;
        }

        // The notice may not have arrived yet: wait for it on the message thread.
        m_clients.add (client);
        juce::LinuxEventLoop::registerFdCallback (client, [this] (int c) { onClientReady (c); }, POLLIN);
    }
}

void InstanceChannel::onClientReady (int fd)
{
    char buffer[64];
    const auto n = ::read (fd, buffer, sizeof (buffer));

    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;

    if (n <= 0)
    {
        closeClient (fd); // hang-up or error: the callback would fire forever
        return;
    }

    if (std::memchr (buffer, noticeByte, (size_t) n) != nullptr && m_onAnotherStart)
        m_onAnotherStart();
}

void InstanceChannel::closeClient (int fd)
{
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    m_clients.removeFirstMatchingValue (fd);
    ::close (fd);
}

void InstanceChannel::stop()
{
    while (! m_clients.isEmpty())
        closeClient (m_clients.getLast());

    if (m_listenFd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (m_listenFd);
    ::close (m_listenFd);
    m_listenFd = -1;
    ::unlink (m_path.toRawUTF8());
}
