#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One controller's update in a process of its own: this program started again
// as `--worker --device LOCATION`. The device link serves one controller per
// process (HidUtil's single registered instance, the process-wide manager),
// so controllers updated at once each get a process, and with it an engine,
// a device link and an update thread of their own; one that fails, crashes or
// is unplugged touches no other.
//
// The worker writes its JSON lines (found, progress, result) to its standard
// output, which arrive here line by line on the message thread, and reads its
// orders (workerorder below) from its standard input: yes or no to the
// question, stop at once. Its standard error is this program's. It runs in a process group
// of its own: the terminal's Ctrl-C reaches only this program, which decides
// for all. Each platform starts and watches it its own way (linux/Worker.cpp,
// windows/Worker.cpp). Message thread only.
// The orders, one a line, as the fleet writes them and the worker's Session
// reads them; each platform's Worker.cpp ends a worker slow to obey kStop.
namespace workerorder
{
constexpr char kYes[] = "y";
constexpr char kNo[] = "n";
constexpr char kStop[] = "stop";
} // namespace workerorder

class Worker
{
public:
    // A worker told to stop ends within moments (the engine sends nothing
    // more); one that has not within this time is hung and is ended, on
    // both systems. QDX_WORKER_STOP_WAIT_MS shortens it for the tests.
    static int stopWaitMs()
    {
        static const int ms = [] {
            const char* set = std::getenv ("QDX_WORKER_STOP_WAIT_MS");
            return set != nullptr ? std::max (0, std::atoi (set)) : 30000;
        }();
        return ms;
    }

    using LineHandler = std::function<void (const std::string& line)>;

    // args: the worker's options, after the program's name.
    Worker (const std::vector<std::string>& args, LineHandler onLine);
    ~Worker(); // a worker still running is told to stop and waited for, then ended

    Worker (const Worker&) = delete;
    Worker& operator= (const Worker&) = delete;

    bool started() const;
    void order (const std::string& line); // one line to its standard input
    // True once the process has exited and its output has all been handed on;
    // a worker past its time after kStop is ended here.
    bool ended();
    int exitStatus() const; // valid once ended

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
