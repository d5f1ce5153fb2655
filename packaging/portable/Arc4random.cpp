// Linked into the shipped binaries only (cmake/Portable.cmake), which carry
// the C++ runtime inside. That runtime, built against glibc 2.36, refers to
// arc4random (std::random_device), a function glibc gained in 2.36: the
// binaries would not start on glibc 2.35 (Ubuntu 22.04). This definition
// takes the place of glibc's and needs only getrandom (glibc 2.25).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/random.h>

extern "C" std::uint32_t arc4random() noexcept
{
    std::uint32_t value = 0;
    // Up to 256 bytes from the kernel's pool come whole; a signal before
    // they come is the only failure worth another try.
    for (;;)
    {
        const auto got = getrandom (&value, sizeof value, 0);
        if (got == sizeof value)
            return value;
        if (got >= 0 || errno != EINTR)
            std::abort();  // glibc's own also ends the process without randomness
    }
}
