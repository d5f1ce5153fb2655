// qdxvemo4-update: the updater's update from a terminal or a script.
#include "ExitStatus.h"
#include "Interrupts.h"
#include "Session.h"

#include "app/StandardStreams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
Report::Style styleFor (const UpdateOptions& o)
{
    if (o.json)
        return Report::Style::Json;
    return isatty (STDOUT_FILENO) ? Report::Style::Terminal : Report::Style::Lines;
}
} // namespace

int main (int argc, char** argv)
{
    app::ensureStandardStreams();
    UpdateOptions options;
    std::string error;
    if (! parseUpdateOptions (argc, argv, options, error))
        return std::fprintf (stderr, "qdxvemo4-update: %s\n%sMore: qdxvemo4-update --help\n", error.c_str(), kUpdateSynopsis),
               exitstatus::kUsage;
    if (options.help)
        return std::printf ("%s%s", kUpdateSynopsis, kUpdateHelp), 0;
    if (options.version)
        return std::printf ("qdxvemo4-update %s\n", QDX_VERSION), 0;
    if (! options.list && ! options.yes && ! isatty (STDIN_FILENO))
        return std::fputs ("qdxvemo4-update: no terminal to ask \"Update? [y/N]\" on: give --yes\n", stderr), exitstatus::kUsage;

    // The message thread without a window: the device link and the engine's
    // redraw requests are served by it; no display is needed.
    juce::ScopedJuceInitialiser_GUI runtime;
    Report report (styleFor (options));
    Session session (options, report);
    Interrupts interrupts ([&session] (int signal) { session.interrupt (signal); });
    if (! interrupts.install())
        report.warn ("Ctrl-C cannot be caught: it will stop the program at once");
    // A reader of the output that goes away (a pipe's other end, a dropped
    // SSH connection) must not end the program in the middle of a transfer:
    // what cannot be written is lost, the update goes on.
    std::signal (SIGPIPE, SIG_IGN);
    return session.run();
}
