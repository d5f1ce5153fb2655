// A service bench's question: does updating eight controllers at once take
// about the time of one? On a bus paced as full-speed USB is (each
// controller's answer waits for the next 1 ms frame), one controller's whole
// update with `qdxvemo4-update --yes --device`, then eight with `--all`, in
// the same run. parallel_ratio = time for eight / time for one; the frames
// set the floor of both, so the ratio shows what running them side by side
// costs on this machine. Run under umockdev-wrapper; the commands get the
// faked kernel's listener ranges (sim/UmockdevQuirks.h).
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "sim/Simulator.h"
#include "sim/VirtualBus.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int kFrameUs = 1000;
constexpr int kControllers = 8;
constexpr std::uint32_t kOldDate = 0x20250101;

// The command as a script runs it, its output thrown away; its exit status
// and wall time.
struct Timed
{
    int status = -1;
    double ms = 0;
};

Timed runCommand (std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Timed t;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        t.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    t.ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy (&actions);
    return t;
}

int exchangesOf (sim::VirtualBus& bus, const std::vector<int>& ids)
{
    int n = 0;
    for (int id : ids)
        bus.withSimulator (id, [&n] (sim::Simulator& s) { n += s.counters().exchanges; });
    return n;
}

// The valid 1.23 file in the folder; its path.
std::string writeUpdateFile (const TempDir& folder)
{
    const auto image = validUpdBytes (5);
    const juce::File file = folder.file ("qdxvemo4__v123.bin");
    file.replaceWithData (image.data(), image.size());
    return file.getFullPathName().toStdString();
}

// Controllers at 1-2 and the ports after it, each dated before the file so
// that it takes every image; their IDs on the bus in port order.
std::vector<int> plugOldControllers (sim::VirtualBus& bus, std::deque<sim::Simulator>& sims)
{
    std::vector<int> ids;
    for (int port = 2; port < 2 + kControllers; ++port)
    {
        sims.emplace_back().setDateAndVersion (kOldDate, "1.00");
        sim::UsbPlace place;
        place.devpath = std::to_string (port);
        ids.push_back (bus.plugController (sims.back(), place));
    }
    return ids;
}

void printFigures (const Timed& one, int exchangesOne, const Timed& eight, int exchangesEight)
{
    std::printf ("frame:                %9d us, one answer per controller per frame\n", kFrameUs);
    std::printf ("one controller:       %9.1f ms, exit %d, %d exchanges\n", one.ms, one.status, exchangesOne);
    std::printf ("%d controllers, --all: %9.1f ms, exit %d, %d exchanges\n", kControllers, eight.ms, eight.status,
                 exchangesEight);
    // A run that failed timed something else than an update: no figure.
    if (one.status != 0 || eight.status != 0)
        std::printf ("parallel_ratio not measured: an update failed (run it under umockdev-wrapper, as make bench does)\n");
    else
        std::printf ("parallel_ratio=%.3f one_ms=%.0f all_ms=%.0f controllers=%d\n", eight.ms / one.ms, one.ms, eight.ms,
                     kControllers);
}
} // namespace

int main()
{
    const char* preload = std::getenv ("LD_PRELOAD");
    ::setenv ("LD_PRELOAD", (std::string (QDX_UMOCKDEV_PRELOAD) + (preload != nullptr ? std::string (":") + preload : "")).c_str(), 1);
    TempDir folder;
    const std::string path = writeUpdateFile (folder);

    std::deque<sim::Simulator> sims; // outlive the bus
    sim::VirtualBus bus;
    bus.setFramePacing (kFrameUs);
    const std::vector<int> ids = plugOldControllers (bus, sims);

    const Timed one = runCommand ({ QDX_UPDATE_TOOL, "--yes", "--device", "1-2", "--file", path });
    const int exchangesOne = exchangesOf (bus, ids);
    bus.withSimulator (ids[0], [] (sim::Simulator& s) { s.setDateAndVersion (kOldDate, "1.00"); }); // all images again
    const Timed eight = runCommand ({ QDX_UPDATE_TOOL, "--all", "--yes", "--file", path });
    const int exchangesEight = exchangesOf (bus, ids) - exchangesOne;

    printFigures (one, exchangesOne, eight, exchangesEight);
    return one.status == 0 && eight.status == 0 ? 0 : 1;
}
