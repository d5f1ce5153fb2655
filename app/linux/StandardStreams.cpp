#include "app/linux/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

namespace app
{
void ensureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (fcntl (fd, F_GETFD) != -1)
            continue;
        const int null = open ("/dev/null", O_RDWR);
        // open takes the lowest free number, which is fd itself.
        if (null >= 0 && null != fd)
        {
            dup2 (null, fd);
            close (null);
        }
    }
}
} // namespace app
