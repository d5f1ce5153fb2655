#include "app/linux/InstanceLock.h"

#include "app/linux/InstanceChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock (const juce::String& name) : m_path (lockPath (name)) {}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close (m_fd); // the lock goes with the descriptor; the file stays for the next start
}

juce::String InstanceLock::lockPath (const juce::String& name)
{
    const auto folder = InstanceChannel::userFolder();
    return folder.isNotEmpty() ? folder + "/" + name + ".lock" : juce::String();
}

// flock, not fcntl's record locks: it belongs to the open file, so nothing
// else in this process that opens and closes the file can release it, and
// it goes when the process ends, however it ends.
InstanceLock::Outcome InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Outcome::Held;
    if (m_path.isEmpty())
        return Outcome::Unavailable;
    const int fd = ::open (m_path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return Outcome::Unavailable;
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close (fd);
        return error == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::Unavailable;
    }
    m_fd = fd;
    return Outcome::Held;
}

InstanceStart startAsTheUsersInstance (InstanceLock& lock, const juce::String& name)
{
    switch (lock.acquire())
    {
        case InstanceLock::Outcome::Held:
            return InstanceStart::First;
        case InstanceLock::Outcome::HeldByAnother:
            InstanceChannel::notifyRunning (name);
            return InstanceStart::HandedOver;
        case InstanceLock::Outcome::Unavailable:
            break;
    }
    return InstanceStart::WithoutLock;
}
