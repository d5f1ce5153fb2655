// qdxvemo4-update: the updater's update from a terminal or a script.
#include "ExitStatus.h"
#include "Fleet.h"
#include "Interrupts.h"
#include "Session.h"
#include "Terminal.h"
#include "TraceRun.h"
#include "engine/HeadlessRuntime.h"
#include "tools/Utf8Arguments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <optional>

namespace
{
Report::Style styleFor (const UpdateOptions& o)
{
    if (o.worker)
        return Report::Style::Worker;
    if (o.json)
        return Report::Style::Json;
    if (o.plain)
        return Report::Style::Plain;
    return terminal::outputIsTerminal() ? Report::Style::Terminal : Report::Style::Lines;
}
template <typename Run>
int runCatchingInterrupts (Run& run, Report& report)
{
    Interrupts interrupts ([&run] (Interrupt what) { run.interrupt (what); });
    if (! interrupts.install())
        report.warn ("Ctrl-C cannot be caught: it will stop the program at once");
    return run.run();
}

// What the command line alone answers, before any controller is looked for:
// a bad one, --help, --version, or a question with no one to ask. The exit
// status then; nothing when the update goes on.
std::optional<int> answerCommandLine (int argc, char** argv, UpdateOptions& options)
{
    std::string error;
    if (! parseUpdateOptions (argc, argv, options, error))
        return std::fprintf (stderr, "qdxvemo4-update: %s\n%sMore: qdxvemo4-update --help\n", error.c_str(), kUpdateSynopsis),
               exitstatus::kUsage;
    if (options.help)
        return std::printf ("%s%s%s", kUpdateSynopsis, kUpdateHelp, Interrupts::help()), 0;
    if (options.version)
        return std::printf ("qdxvemo4-update %s\n", QDX_VERSION), 0;
    if (! options.list && ! options.yes && ! options.worker && ! terminal::inputIsTerminal())
        return std::fputs ("qdxvemo4-update: no terminal to ask \"Update? [y/N]\" on: give --yes\n", stderr), exitstatus::kUsage;
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    terminal::guardStandardStreams();
    Utf8Arguments args (argc, argv);
    argc = args.count();
    argv = args.values();
    UpdateOptions options;
    if (const auto status = answerCommandLine (argc, argv, options))
        return *status;

    // The message thread without a window: the device link and the engine's
    // redraw requests are served by it; no display is needed, nor taken.
    HeadlessRuntime runtime;
    Report report (styleFor (options));
    terminal::outliveOutputReader();
    if (options.all || options.watch)
    {
        Fleet fleet (options, report);
        return runCatchingInterrupts (fleet, report);
    }
    TraceRun trace;
    if (! options.list && ! trace.start (options, report))
        return exitstatus::kUsage;
    Session session (options, report);
    return runCatchingInterrupts (session, report);
}
