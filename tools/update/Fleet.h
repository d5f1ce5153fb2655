#pragma once

#include "Interrupts.h"
#include "SecondPress.h"
#include "ProgressBoard.h"
#include "Report.h"
#include "UpdateOptions.h"
#include "Worker.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hid/HidUtil.h"

// Many controllers at once: --all (every attached controller) and --watch
// (each as it is plugged in, up to --parallel at a time). Each controller is
// updated by a worker, this program run for that one controller (Worker.h),
// so each has the very engine and device link of a single update. The fleet
// asks once for all, shows what the workers tell in the command's style,
// passes Ctrl-C on as a single update takes it, and sums up. Message thread.
class Fleet
{
public:
    Fleet (const UpdateOptions& options, Report& report);
    ~Fleet();

    int run(); // the exit status

    // One Ctrl-C, SIGTERM or hangup, on the message thread.
    void interrupt (Interrupt what);

private:
    struct Member; // one controller's worker and what it told
    using Clock = std::chrono::steady_clock;

    int all();
    int watch();
    void start (const std::string& location);
    std::vector<std::string> workerArgs (const std::string& location) const;
    void onLine (Member& m, const std::string& line);
    void show (const std::function<void()>& write);
    bool confirmAll();
    bool ask (size_t waiting);
    void waitForAll();
    int summarise();
    std::vector<std::unique_ptr<Member>> takeEnded();
    bool transferring() const;
    void stopAll();
    void interruptTransfer (Interrupt what);
    void recordEnded (const std::vector<std::unique_ptr<Member>>& ended, std::set<HidUtil::Attached>& handled,
                      int& status);
    void startNewcomers (std::set<HidUtil::Attached>& handled);

    const UpdateOptions& m_options;
    Report& m_report;
    std::unique_ptr<ProgressBoard> m_board; // on a terminal
    std::vector<std::unique_ptr<Member>> m_members;
    bool m_interrupted = false;     // stop now
    bool m_endAfterCurrent = false; // --watch: no further controller
    bool m_confirmed = false;       // the question is behind us (or --yes)
    SecondPress m_secondPress;      // a first Ctrl-C during the transfers only warns
};
